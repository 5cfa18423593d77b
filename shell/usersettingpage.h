#pragma once

#include "widgets/initwidget.h"

#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RoundImageView;

// The account page of the settings window: the login user's head image, id, nickname,
// sex, QQ, WeChat and signature, the bindings, and the logout.
//
// Filled from the stored login user at the first show. A text field is saved when its
// editing finishes: an empty, unchanged or sensitive text (toast "存在敏感词【…】") puts the
// stored value back and sends nothing; otherwise a record holding only that key goes to
// the service. Success stores the key in the login user, shows "修改…成功" and, for the
// nickname and the signature, posts EVENT_USER_MSG_CHANGED; failure puts the stored value
// back and shows "修改…失败，" with the message. A text already on its way is not sent
// twice. The sex saves on every change of the box in the same way, without the word check.
//
// The logout asks every window whether it may close (the writing pages first store their
// text), then sets the closing flag, forgets the login and ends the event loop with 773;
// a refusal shows "有任务正在进行中，请等待完成". GUI thread only.
class UserSettingPage : public InitWidget
{
    Q_OBJECT
public:
    static constexpr int LOGOUT_EXIT_CODE = 773;

    explicit UserSettingPage(QWidget* parent = nullptr);

    // True, after showing the error toast, when the text holds a sensitive word.
    bool checkSensitiveWord(const QString& text);

protected:
    void init() override;

private:
    // One text field of the profile: the record key and the name its notices use.
    struct Field {
        QString key;
        QString name;
        bool announced; // EVENT_USER_MSG_CHANGED after a save
    };

    void setupUi();
    void saveField(QLineEdit* edit, const Field& field);
    void saveSex(int index);
    void logout();

    RoundImageView* userImageView;
    QLabel* userIdLabel;
    QLineEdit* userNameEdit;
    QComboBox* userSexBox;
    QLineEdit* qqEdit;
    QLineEdit* wxEdit;
    QLineEdit* signEdit;
    QLabel* bindQQLabel;
    QLabel* bindEmailLabel;
    QPushButton* logoutButton;
    // The text each field has on its way to the service.
    QHash<QString, QString> sending;
};
