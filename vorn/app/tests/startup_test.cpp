#include "ledgero/utf8.h"
#include "shell_fixture.h"
#include "vorn/app/startup.h"
#include "vorn/shell/messages.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vorn;

TEST(Startup, MissingDatabaseFailsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    vorntest::makeScratchFiles(folder);
    MessageRecorder messages(true);
    const int code = runVorn(*qApp, folder, StartupOptions{0});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(messages.texts(), QStringList{u("连接数据库失败！")});
    EXPECT_FALSE(QFile::exists(folder + "data/hoxe.db"));
}

TEST(Startup, SecondInstanceIsRefusedUntilTheFirstIsGone) {
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    // The first instance is another process of ours holding the lock until it is killed.
    QProcess first;
    first.setProgram(QCoreApplication::applicationFilePath());
    first.setArguments(
        {"--gtest_also_run_disabled_tests", "--gtest_filter=Startup.DISABLED_HoldInstanceLock"});
    first.start();
    QByteArray out;
    while (!out.contains("locked") && first.waitForReadyRead(10000))
        out += first.readAllStandardOutput();
    ASSERT_TRUE(out.contains("locked"));
    {
        SingleInstance second;
        EXPECT_FALSE(second.tryAcquire());
    }
    first.kill();
    first.waitForFinished();
    SingleInstance third;
    EXPECT_TRUE(third.tryAcquire());
}

// Helper run by the test above in a child process: takes the lock and waits to be killed.
TEST(Startup, DISABLED_HoldInstanceLock) {
    SingleInstance instance;
    ASSERT_TRUE(instance.tryAcquire());
    std::printf("locked\n");
    std::fflush(stdout);
    QTest::qWait(60000);
}
