// Child of the single-instance test: becomes the primary instance in the given folder,
// says so on standard output and answers requests until it is killed.
//   single_instance_holder <software name> <runtime folder>
#include <QCoreApplication>
#include <cstdio>

#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication app(argc, argv);
    kv::SingleInstance instance(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    const bool primary = instance.TryBecomePrimary();
    std::puts(primary ? "primary" : "secondary");
    std::fflush(stdout);
    return primary ? app.exec() : 1;
}
