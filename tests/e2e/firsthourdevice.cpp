// Another instance of the program in the first-hour walk (FirstHourWalk::runAsDevice): the
// second device of the same user, or the restart. Prints the failure and ends with 1.
#include "firsthourwalk.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    FirstHourWalk walk(QDir::tempPath());
    if (!walk.runAsDevice(app.arguments().mid(1))) {
        std::printf("%s\n", qPrintable(walk.failure()));
        return 1;
    }
    return 0;
}
