#include "servicedouble.h"

#include <QCoreApplication>

#include <cstdio>

// Runs the service double until it is stopped, after printing the configuration values
// that point the program at it (ready for "export").
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ServiceDouble service;
    if (!service.start()) {
        std::fprintf(stderr, "servicedouble: cannot listen on loopback ports\n");
        return 1;
    }
    std::printf("GAVRO_SERVICE_URL=%s\n", qPrintable(service.serviceUrl()));
    std::printf("GAVRO_PUSH_WS_URL=%s\n", qPrintable(service.push().url()));
    std::printf("GAVRO_PK_WS_URL=%s\n", qPrintable(service.pk().url()));
    std::printf("GAVRO_EXTRA_CA_FILE=%s\n", qPrintable(ServiceDouble::caFile()));
    std::fflush(stdout);
    // No mail leaves the double: whoever registers by hand reads the code here.
    service.state().social.emailCodeSent = [](const QString& email, const QString& code) {
        std::printf("e-mail code for %s: %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    };
    return app.exec();
}
