/*
 * Holds shared texts and paths and converts between experience and level. The texts and directory
 * names are static objects built before main, so another file's static initialisers must not use
 * them or the path functions that append them. Paths under the program folder need the application
 * object. Web addresses are fetched from AppConfig at each call, and AppConfig in turn uses
 * getSettingPath to find its file.
 */
#include "core/constants.h"

#include "core/appconfig.h"

#include <QCoreApplication>
#include <QMutex>
#include <QStandardPaths>
#include <QtMath>

namespace {

// Paragraphs of a rules text: each starts with two ideographic spaces, an empty line between.
QString paragraphs(const QStringList& items)
{
    const QString indent = QStringLiteral("\u3000\u3000");
    QStringList out;
    for (const QString& item : items) {
        out << indent + item;
    }
    return out.join(QStringLiteral("\n\n"));
}

} // namespace

// The slash at each end counts: the base folders come without a closing slash, and file names are
// appended directly, as config.ini is in AppConfig.
const QString Constants::PATH_BOOK_DIR = QStringLiteral("/books/");
const QString Constants::PATH_SETTINGS_DIR = QStringLiteral("/settings/");
const QString Constants::PATH_CACHE_DIR = QStringLiteral("/cache/");
const QString Constants::DATE_FORMAT = QStringLiteral("yyyy-MM-dd HH:mm:ss");

const QString Constants::IMG_BOOK_DEFAULT_ICON_PATH = QStringLiteral(":/res/image/default_book_image.png");
const QString Constants::SVG_CHAPTER_PATH = QStringLiteral(":/res/svg/ic_chapter.svg");
const QString Constants::SVG_OUTLINE_PATH = QStringLiteral(":/res/svg/ic_outline.svg");
const QString Constants::SVG_DEFAULT_HEAD_PATH = QStringLiteral(":/res/svg/ic_head.svg");
const QString Constants::SVG_CLOUD_READY_PATH = QStringLiteral(":/res/svg/ic_cloud_ready.svg");
const QString Constants::SVG_CLOUD_MODIFIED_PATH = QStringLiteral(":/res/svg/ic_cloud_modified.svg");
const QString Constants::SVG_CLOUD_UPLOAD_PATH = QStringLiteral(":/res/svg/ic_cloud_upload.svg");
const QString Constants::SVG_CLOUD_DOWNLOAD_PATH = QStringLiteral(":/res/svg/ic_cloud_download.svg");
const QString Constants::SVG_CLOUD_ERROR_PATH = QStringLiteral(":/res/svg/ic_cloud_error.svg");
const QString Constants::SVG_RIGHT_ARROW_PATH = QStringLiteral(":/res/svg/ic_right-arrow.svg");
const QString Constants::SVG_DOWN_ARROW_PATH = QStringLiteral(":/res/svg/ic_down-arrow.svg");
const QString Constants::SVG_FOLDER_CLOSE_PATH = QStringLiteral(":/res/svg/ic_folder-close.svg");
const QString Constants::SVG_FOLDER_OPEN_PATH = QStringLiteral(":/res/svg/ic_folder-open.svg");
const QString Constants::SVG_SEX_MAN_PATH = QStringLiteral(":/res/svg/ic_man.svg");
const QString Constants::SVG_SEX_WOMAN_PATH = QStringLiteral(":/res/svg/ic_woman.svg");
const QString Constants::SVG_PK_ROOM_LOCK_PATH = QStringLiteral(":/res/svg/ic_lock.svg");
const QString Constants::SVG_PK_ROOM_PHONE_PATH = QStringLiteral(":/res/svg/ic_phone.svg");
const QString Constants::SVG_PK_ROOM_COMPUTER_PATH = QStringLiteral(":/res/svg/ic_computer.svg");

const QString Constants::STRING_NO_SIGN = QStringLiteral("这个人很懒，什么都没有留下");

const QStringList Constants::STRING_LIST_INNER_PK_MSG = {
    QStringLiteral("只有拼字，才有码字的动力！"),
    QStringLiteral("快来拼字呀，我手速贼溜！"),
    QStringLiteral("没有什么是拼字不能解决的，如果有，那就两次！"),
    QStringLiteral("我不当咸鱼啦，编辑！"),
};

// The amounts are only words here, so a changed rule has to be edited in the text. Item 3 rounds
// up: 2300 characters left cost 3 keys, and 40 minutes left cost 3.
const QString Constants::STRING_TICKET_KEY_TIPS = paragraphs({
    QStringLiteral("1.【注】：系统将会在【每周一0点回收所有】房票代币券和锁定钥匙，请注意使用。拼字房票不做回收。"),
    QStringLiteral("2.【拼字房票】和【房票代币券】是开启拼字房间所需要的虚拟道具，每次开始拼字都会扣除2张拼字房票(优先使用房票代币券)，扣除后不会返还。拼字房票不足2张将无法加入和创建拼字房间。"),
    QStringLiteral("3.【锁定钥匙】是解除码字锁定的虚拟道具，开启码字锁定后，您可以消耗对应数量的锁定钥匙无惩罚解除码字锁定。解除锁定需要消耗的锁定钥匙的计算方式为：锁定剩余字数每1000字需消耗1把，不足1000字按1000字计算；锁定剩余时间每15分钟消耗1把，不足15分钟按15分钟计算。"),
    QStringLiteral("4.只有拼字房票不低于50张时，才能赠送房票给他人。"),
    QStringLiteral("5.通过签到和每日任务可以获得房票代币券和锁定钥匙，也可以通过直接购买礼包快速获得。"),
    QStringLiteral("6.可以以10:1的比例将锁定钥匙转换为房票代币券。"),
});

const QString Constants::STRING_TASK_TIPS = paragraphs({
    QStringLiteral("1.每日签到可获得经验，连续签到天数越高获得的经验越多，连续签到最高单次获得50点。"),
    QStringLiteral("2.每日签到同时可【随机】获得房票代币券。非会员用户每日最低可获得2张，最高可获得8张。会员用户最低获得4张，最高获得20张。用户等级越高获得高票数的概率越高。"),
    QStringLiteral("3.每日签到同时还可【随机】获得锁定钥匙。非会员用户每日最低可获得1把，最高可获得4把。会员用户最低获得2把，最高获得10把。用户等级越高获得高把数的概率越高。"),
});

const QString Constants::STRING_AUTO_DIALOG_COMPLETE_TIP = QStringLiteral(
    "【对话标点自动补全】该功能是对话标点的辅助功能，开启该功能后，每当你输入冒号系统将会自动输入双引号，"
    "并将光标移动至引号中间，输入回车将会自动跳出到双引号外。");

// Functions rather than constants, since a constant would be filled before the application object
// exists, when the config file cannot be located yet. Empty when not configured.
QString Constants::STRING_FEED_BACK_URL() { return AppConfig::get(AppConfig::FeedbackUrl); }
QString Constants::STRING_JOIN_QQ_GROUP() { return AppConfig::get(AppConfig::UserGroupUrl); }
QString Constants::STRING_USER_PROTOCOL_URL() { return AppConfig::get(AppConfig::UserProtocolUrl); }
QString Constants::STRING_PRIVACY_POLICY() { return AppConfig::get(AppConfig::PrivacyUrl); }

QString Constants::getAppPath()
{
    // Computed once; an empty result (no application object yet) is not kept.
    static QMutex mutex;
    static QString path;
    QMutexLocker locker(&mutex);
    if (path.isEmpty() && QCoreApplication::instance()) {
        path = QCoreApplication::applicationDirPath();
    }
    return path;
}

// Qt builds this path from the organization and application names, so they have to be set before
// it is first used, or data lands in another folder.
QString Constants::getAppDataPath() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }
QString Constants::getBookDataPath() { return getAppDataPath() + PATH_BOOK_DIR; }
QString Constants::getCachePath() { return getAppDataPath() + PATH_CACHE_DIR; }
QString Constants::getRecordPath() { return getAppDataPath() + PATH_SETTINGS_DIR; }
QString Constants::getSettingPath() { return getAppPath() + PATH_SETTINGS_DIR; }

QString Constants::getBackupsPath()
{
    // No closing slash, unlike the book, cache and settings folders; a caller has to add one
    // before a file name.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        + QStringLiteral("/Gavro写作备份");
}

qint64 Constants::getLevelUpExperience(int level)
{
    // The product is taken in 64 bits (the stored table was made with a 32-bit one, which
    // is the same up to level 46340); 1.2 then 500.0, in that order, as the table was made.
    const qint64 product = qint64(level) * (qint64(level) + 1);
    // Level 1 gives 2 * 1.2 * 500 = 1200. For level 2, 6 * 1.2 comes out just under 7.2 and the
    // cast cuts the result to 3599, so folding the factors into 600 would shift bounds.
    return qint64(double(product) * 1.2 * 500.0);
}

int Constants::getLevel(qint64 experience)
{
    // Also keeps a negative number away from sqrt, whose NaN must not be cast to int.
    if (experience <= 0) {
        return 1;
    }
    // The bounds grow like 600·n², so start the search near sqrt(e/600) and walk to the
    // first level whose bound lies above the experience.
    int level = int(qMin<double>(MAX_LEVEL, std::floor(std::sqrt(double(experience) / 600.0))));
    level = qMax(level, 1);
    // By the formula the start is not too high, so this step down only guards against rounding.
    while (level > 1 && experience < getLevelUpExperience(level - 1)) {
        --level;
    }
    // Reaching a bound already counts as the next level: 3598 starts at 2 and stays, 3599 starts
    // at 2 and moves to 3. One step is enough, since the start is at most one too low.
    while (level < MAX_LEVEL && experience >= getLevelUpExperience(level)) {
        ++level;
    }
    return level;
}
