// The end-to-end tests run inside a Qt application, as the program does. Started with
// --hold-port PATH the same program plays another program that keeps a port open.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>

#include "port_holder.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-port") == 0) {
        QCoreApplication app(argc, argv);
        return vexlon::test::HoldPort(argv[2]);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
