#include "primora/attach.h"
#include "primora/csh_window.h"
#include "shell_fixture.h"
#include "tool_fixture.h"
#include "vorn/shell/config.h"
#include "vorn/shell/data_module.h"
#include "vorn/shell/messages.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using vorntest::ToolFolder;

namespace {

class Primora : public ::testing::TestWithParam<std::string> {
protected:
    ToolFolder t{GetParam()};

    std::unique_ptr<primora::Tform_csh> window() {
        auto w = std::make_unique<primora::Tform_csh>(t.folder(), t.pg());
        const vorn::ConnectionSettings& s = t.settings();
        w->cbdriver->setCurrentIndex(
            w->cbdriver->findData(s.driver == "postgresql" ? "postgresql" : "sqlite"));
        w->edserver->setText(s.server);
        w->eddata->setText(s.database);
        w->eduser->setText(s.user);
        w->edpa->setText(s.password);
        return w;
    }
};

TEST_P(Primora, AnEmptySettingIsRefusedBeforeAnythingIsDone) {
    for (const char* field : {"edserver", "eddata", "eduser", "edpa"}) {
        SCOPED_TRACE(field);
        vorn::MessageRecorder messages(true);
        auto w = window();
        w->findChild<QLineEdit*>(field)->clear();
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{"设置选项都不能为空！"});
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(t.folder() + "vorn.ini"));
        EXPECT_FALSE(t.databaseExists());
    }
}

TEST_P(Primora, FreshInstallWritesTheConnectionAndTheMainProgramConnects) {
    {
        vorn::MessageRecorder messages(true);
        auto w = window();
        w->edpa->setText("pw;x'\"=1"); // a password of any characters is stored as typed
        if (t.postgres())
            w->edpa->setText(t.settings().password);
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(messages.texts(), QStringList{"设置成功！"});
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->edpa->echoMode(), QLineEdit::Password);
    }
    const vorn::ConnectionSettings read = vorn::readConnectionSettings(t.folder());
    EXPECT_EQ(read.driver, t.settings().driver.isEmpty() ? "sqlite" : t.settings().driver);
    EXPECT_EQ(read.server, t.settings().server);
    EXPECT_EQ(read.database, t.settings().database);
    EXPECT_EQ(read.user, t.settings().user);
    EXPECT_EQ(read.password, t.postgres() ? t.settings().password : QString("pw;x'\"=1"));

    vorntest::makeScratchFiles(t.folder());
    vorn::TVORN_DATA data(t.folder());
    ASSERT_TRUE(data.openConnections());
    EXPECT_NO_THROW(data.openGoodsList());
    EXPECT_EQ(
        ledgero::run(data.AC_VORNZ, ledgero::Sql("SELECT count(*) FROM PASS WHERE BM = '00'", {})).next(),
        true);
}

TEST_P(Primora, ARunOnAnInstalledDatabaseKeepsItsRows) {
    t.initialise();
    ledgero::run(t.business(), ledgero::Sql("INSERT INTO mcfl (bm, mc) VALUES ('01', 'kept')", {}));
    t.closeBusiness();
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Kept);
    EXPECT_EQ(t.count("SELECT count(*) FROM mcfl WHERE mc = 'kept'"), 1);
}

TEST_P(Primora, AnEmptyPostgresDatabaseMadeBeforehandIsFilled) {
    if (!t.postgres())
        GTEST_SKIP() << "PostgreSQL only";
    {
        vorntools::ScopedConnection admin;
        vorntools::openPostgres(admin, t.settings(), "postgres");
        vorntools::execute(admin.db(), "CREATE DATABASE \"" + t.settings().database + "\"");
    }
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Loaded);
    EXPECT_EQ(t.count("SELECT count(*) FROM PASS WHERE BM = '00'"), 1);
    t.closeBusiness();
    EXPECT_EQ(primora::initialise(t.folder(), t.settings(), t.pg()), primora::Attached::Kept);
}

TEST_P(Primora, AFailedAttachLeavesTheIniAndNoDatabase) {
    vorn::iniWrite(t.folder() + "vorn.ini", "sqlserver", "vorn_db", "hoxe");
    const QByteArray before = t.iniBytes();
    QFile::remove(t.folder() + (t.postgres() ? "data/vorn_rtwp.sql" : "data/vorn_rtwp.db"));
    vorn::MessageRecorder messages(true);
    auto w = window();
    w->show();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].kind, vorn::MessageKind::Error);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(t.iniBytes(), before);
    EXPECT_FALSE(t.databaseExists());
    EXPECT_TRUE(QDir(t.folder() + "data").entryList({".*.db"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(Primora, AnIniThatCannotBeWrittenTakesBackTheNewDatabase) {
    QDir().mkpath(t.folder() + "vorn.ini"); // a folder in its place: every write fails
    EXPECT_THROW(t.initialise(), vorntools::ToolError);
    EXPECT_FALSE(t.databaseExists());
}

TEST_P(Primora, NamesThatWouldHarmTheProgramOrTheServerAreRefusedAndNothingIsWritten) {
    // The scratch database and the shipped template live in data/ beside the business database;
    // blanks at the ends are lost when vorn.ini is read back; the server's own databases are not ours.
    std::vector<QString> names{"vornfz", "VORN_RTWP", "vorn_dmk", " lead", "lead ", "\tlead"};
    if (t.postgres())
        names.insert(names.end(), {"postgres", "template0", "template1"});
    const QStringList dataFiles = QDir(t.folder() + "data").entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        vorn::MessageRecorder messages(true);
        auto w = window();
        w->eddata->setText(name);
        w->show();
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].kind, vorn::MessageKind::Error);
        EXPECT_TRUE(messages.texts()[0].contains(QString::fromUtf8("数据库名")))
            << messages.texts()[0].toStdString();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(QFile::exists(t.folder() + "vorn.ini"));
        EXPECT_EQ(QDir(t.folder() + "data").entryList(QDir::Files | QDir::Hidden), dataFiles);
        if (!t.postgres())
            continue;
        vorntools::ScopedConnection c;
        if (name == "postgres" || name == "template1") {
            vorntools::openPostgres(c, t.settings(), name);
            EXPECT_FALSE(vorntools::execute(
                             c.db(), "SELECT 1 FROM information_schema.tables WHERE lower(table_name) = 'mc'")
                             .next());
        } else if (name != "template0") {
            vorntools::openPostgres(c, t.settings(), "postgres");
            EXPECT_FALSE(
                vorntools::execute(c.db(), "SELECT 1 FROM pg_database WHERE datname = :n", {{":n", name}})
                    .next());
        }
    }
}

VORN_ENGINE_SUITE(Primora);

TEST(PrimoraNames, NamesThatLeaveTheDataFolderOrGetCutAreRefused) {
    ToolFolder t("sqlite");
    for (const QString& name : {QString("../outside"), QString("a/b"), QString("a\\b"), QString(".hidden"),
                                QString("c:x"), QString(64, 'n'), QString("tab\there")}) {
        SCOPED_TRACE(name.toStdString());
        vorn::ConnectionSettings s = t.settings();
        s.database = name;
        EXPECT_THROW(primora::attachDatabase(t.folder(), s, t.pg()), vorntools::ToolError);
    }
    EXPECT_TRUE(QDir(t.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(QDir(t.folder() + "data").entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(vorntools::isPlainDatabaseName(QString::fromUtf8("进销存 2025")));
}

} // namespace
