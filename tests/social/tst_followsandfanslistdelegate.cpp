// The rows of the follows and fans pages as painted: the name (the id when empty) in the
// colour of the membership, the online state, and the follow button only for a fan who is
// not followed back.
#include "paintrecorder.h"

#include "social/followsandfanslistdelegate.h"
#include "social/followsandfanslistmodel.h"

#include <QListView>
#include <QPainter>
#include <QTest>

// Paints one row per data case into a recorder instead of a screen, then looks up the recorded
// texts and pixmaps to check their font size, colour, opacity and place. The model supplies the
// row as it does for the pages, so the delegate is tested together with the roles it reads.
class TestFollowsAndFansListDelegate : public QObject
{
    Q_OBJECT

private slots:
    // Type 1 is the fans page and 0 the follows page. A vipDays of -1 puts the end of the
    // membership a day back and 30 puts it ahead, which turns the name red.
    void row_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vipDays");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("eachOther");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QColor>("nameColour");
        QTest::addColumn<bool>("button");
        // The expected colour is taken from a list view's palette, so the test holds under any
        // desktop theme.
        const QColor text = QListView().palette().color(QPalette::Text);
        QTest::newRow("fan not followed back") << 1 << "青灯" << -1 << true << 0 << "青灯" << text << true;
        QTest::newRow("fan followed back") << 1 << "青灯" << -1 << false << 1 << "青灯" << text << false;
        QTest::newRow("followed, not mutual") << 0 << "青灯" << -1 << false << 0 << "青灯" << text << false;
        QTest::newRow("no name") << 0 << "" << -1 << false << 1 << "4711" << text << false;
        QTest::newRow("member") << 1 << "墨染" << 30 << false << 1 << "墨染" << QColor(Qt::red) << false;
    }
    void row()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, vipDays);
        QFETCH(bool, online);
        QFETCH(int, eachOther);
        QFETCH(QString, shownName);
        QFETCH(QColor, nameColour);
        QFETCH(bool, button);
        Friend entry;
        entry.setId(4711);
        entry.setName(name);
        // The end is reckoned from now, so the cases do not age.
        entry.setVipOverDate(QDateTime::currentDateTime().addDays(vipDays));
        entry.setIsOnline(online);
        entry.setIsEachOther(eachOther);

        QListView view;
        view.resize(300, 200);
        FollowsAndFansListModel model({entry}, FollowsAndFansListModel::Type(type));
        view.setModel(&model);
        FollowsAndFansListDelegate delegate(&view);
        QStyleOptionViewItem option;
        // Gives the option the view's palette and font, which the delegate would get when painting
        // in a real view.
        option.initFrom(&view);
        option.rect = QRect(0, 0, 300, 60);
        option.widget = &view;
        const QModelIndex index = model.index(0, 0);
        // The hint is a fixed 160 by 60 and does not follow the 300 pixel width of the option.
        QCOMPARE(delegate.sizeHint(option, index), QSize(160, 60));

        PaintRecorder recorder(QSize(300, 60));
        {
            // The inner scope ends the painter before the recording is read.
            QPainter painter(&recorder);
            delegate.paint(&painter, option, index);
        }
        const PaintRecorder::Text* shown = recorder.find(shownName);
        QVERIFY2(shown, qPrintable(recorder.textsOfSize(16).join(',')));
        QCOMPARE(shown->font.pixelSize(), 16);
        QCOMPARE(shown->pen, nameColour);
        // The dot and the word may come in runs of different fonts.
        QCOMPARE(recorder.textsOfSize(12).join(QString()), online ? "● 在线" : "● 离线");
        const PaintRecorder::Text* state = recorder.find(online ? "在线" : "离线");
        QVERIFY(state);
        QCOMPARE(state->pen, online ? QColor(0, 200, 0) : QListView().palette().color(QPalette::Text));
        // Offline is shown by fading the ordinary text colour to half, online by full green.
        QCOMPARE(state->opacity, online ? 1.0 : 0.5);

        const QRect buttonRect = FollowsAndFansListDelegate::buttonRect(option.rect);
        // For this row 300 wide and 60 high, the button ends at 265 + 24 = 289, 11 short of the
        // right edge, and is centred by (60 - 24) / 2 = 18.
        QCOMPARE(buttonRect, QRect(265, 18, 24, 24));
        const bool iconInButton = std::any_of(recorder.pixmaps.cbegin(), recorder.pixmaps.cend(),
                                              [&buttonRect](const PaintRecorder::Pixmap& pixmap) {
                                                  return buttonRect.contains(pixmap.rect.center().toPoint());
                                              });
        QCOMPARE(iconInButton, button);
        // The same answer as the painted icon gives: the pages' tests rely on showsButton to tell
        // whether a row offers a follow.
        QCOMPARE(FollowsAndFansListDelegate::showsButton(index), button);
    }
};

QTEST_MAIN(TestFollowsAndFansListDelegate)
#include "tst_followsandfanslistdelegate.moc"
