#pragma once

class QApplication;

// main()'s set-up between the single-instance claim and the configuration check, apart so
// that the first-hour walk (tests/e2e/) starts the program as main() does: the log handler,
// the service client's defaults, the thread pool, and every module's pages handed to the
// shell. Once per process, on the GUI thread, before the first login window.
void setUpProgramParts(QApplication& app);

// The end of the program, after the login loop and before the service client goes: the
// unread chats still on their way are waited for a few seconds and every chat queued is
// filed (the service counts what it served as read), under a note "正在保存未读聊天…"
// while there is any.
void finishProgramParts();
