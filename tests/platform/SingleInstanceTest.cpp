#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <future>

#include "platform/SingleInstance.h"

namespace {
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "tests_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until the future is ready (the request is answered by this thread).
template <typename T>
T Pump(std::future<T>& f) {
    QElapsedTimer t;
    t.start();
    while (f.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    return f.get();
}
}  // namespace

TEST(SingleInstance, SecondStartFindsTheFirstAndAsksItToRaiseOrQuit) {
    App();
    QTemporaryDir dir;
    kv::SingleInstance first("Keyvane", dir.path());
    ASSERT_TRUE(first.TryBecomePrimary());
    int raised = 0, quits = 0;
    QObject::connect(&first, &kv::SingleInstance::RaiseRequested, [&] { ++raised; });
    QObject::connect(&first, &kv::SingleInstance::QuitRequested, [&] { ++quits; });

    kv::SingleInstance second("Keyvane", dir.path());
    EXPECT_FALSE(second.TryBecomePrimary());
    auto raise = std::async(std::launch::async, [&] { return second.Send(kv::SingleInstance::Request::Raise); });
    EXPECT_TRUE(Pump(raise));
    auto quit = std::async(std::launch::async, [&] { return second.Send(kv::SingleInstance::Request::Quit); });
    EXPECT_TRUE(Pump(quit));
    QCoreApplication::processEvents();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(quits, 1);

    // Another software name is another program.
    kv::SingleInstance other("Other", dir.path());
    EXPECT_TRUE(other.TryBecomePrimary());
}

TEST(SingleInstance, NobodyListeningMeansTheRequestFails) {
    App();
    QTemporaryDir dir;
    kv::SingleInstance lone("Keyvane", dir.path());
    EXPECT_FALSE(lone.Send(kv::SingleInstance::Request::Quit, 200));
}
