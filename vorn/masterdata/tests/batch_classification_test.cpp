/*
 * These tests cover writeClassification, which writes one chosen value into one field of every
 * good listed in the connection's session pick table yueqm. The tests check that a failed write
 * changes nothing, that a successful write clears the goods' xz marks and empties the pick list,
 * and that two connections writing at once each touch only their own picks. They also drive the
 * TFORMplmcgl window: the refusals when nothing is chosen, picked goods leaving the candidate
 * list, the code-table pickers filling the name and code boxes, and the blank-location filter.
 * Each test runs once per engine named by the test parameter.
 */
#include "ledgero/schema.h"
#include "ledgero/utf8.h"
#include "masterdata_test_support.h"
#include "vorn/masterdata/batch_classification.h"
#include "vorn/masterdata/classification.h"
#include "vorn/pickers/code_picker.h"
#include "vorn/pickers/dual_list.h"
#include "vorn/shell/modal.h"
#include "vorn/widgets/buttonedit.h"
#include "vorn/widgets/datagrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <barrier>
#include <gtest/gtest.h>
#include <thread>

using namespace vorn;
using namespace vorn::masterdata;
using mdtest::MasterDataFixture;

namespace {

// Three goods at location A1 in category 01, and a second location.
void addClassificationData(MasterDataFixture& f) {
    f.addCodeNames();
    // The second location B2 exists only so a pick can move goods to it.
    f.db().exec("INSERT INTO ckmc (mc, bm, zjm) VALUES (:a, 'B2', 'EHJ')", {{":a", u("二号架")}});
    for (const char* code : {"001", "002", "003"})
        f.addGoods(code, QString("Goods") + code);
}

// The condition is pasted into the SQL text as it stands, and the matching codes come back in code
// order.
QStringList goodsWhere(MasterDataFixture& f, const QString& condition) {
    QStringList out;
    QSqlQuery q =
        ledgero::run(f.db().db(), ledgero::Sql("SELECT bm FROM mc WHERE " + condition + " ORDER BY bm", {}));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The candidates in code order (the list itself has no order).
QStringList candidates(MasterDataFixture& f) {
    // listedGoods gives the list's own order, so the codes are sorted before comparison.
    QStringList codes = f.listedGoods();
    codes.sort();
    return codes;
}

// Picks the candidate `code` as a double click does.
void pick(TFORMplmcgl& w, MasterDataFixture& f, const QString& code) {
    // The row is a position in the unsorted list; a code that is not listed fails the test here
    // and returns before anything is selected.
    const int row = int(f.listedGoods().indexOf(code));
    ASSERT_GE(row, 0) << code.toStdString();
    w.dbmc->setCurrentIndex(w.dbmc->model()->index(row, 0));
    w.selection().selectCurrent();
}

// Answers the code-table picker with the row whose name contains `name`, or cancels it.
ModalHook answerPicker(const QString& name, bool ok = true) {
    return [name, ok](QDialog& d) {
        // dynamic_cast on a reference throws std::bad_cast if any other dialog opens.
        auto& picker = dynamic_cast<Tformxz&>(d);
        // On cancel, the dialog is left untouched and reported as rejected. Otherwise the name
        // filter is typed, OK is clicked, and the dialog's own result is returned.
        if (!ok)
            return int(QDialog::Rejected);
        picker.edmc->setText(name);
        picker.buok->click();
        return picker.result();
    };
}

} // namespace

class BatchClassification : public ::testing::TestWithParam<std::string> {};
VORN_ENGINE_SUITE(BatchClassification);

TEST_P(BatchClassification, WriteIsAllOrNothing) {
    MasterDataFixture f(GetParam());
    addClassificationData(f);
    // Goods 001 and 003 are placed in this connection's pick list and marked, as a pick would
    // leave them.
    ledgero::schema::createSessionTable(f.db().db(), "yueqm");
    f.db().exec(u("INSERT INTO yueqm (名称码) VALUES ('001'), ('003')"));
    f.db().exec("UPDATE mc SET xz = '1' WHERE bm IN ('001', '003')");

    // A three-character category fails the whole write, and the three checks that follow show that
    // categories, marks and pick list are all unchanged.
    EXPECT_THROW(writeClassification(f.db().db(), ClassificationField::Category, "123"), ledgero::DbError)
        << "a category is two characters";
    EXPECT_EQ(goodsWhere(f, "mcfl = '01'"), (QStringList{"001", "002", "003"}));
    EXPECT_EQ(goodsWhere(f, "xz = '1'"), (QStringList{"001", "003"})) << "marks kept";
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM yueqm").toInt(), 2) << "pick list kept";

    // The blanks around " 2 " are stripped before storing, since the goods match '2'. The call
    // returns 2, one for each listed good, then clears both the marks and the pick list.
    EXPECT_EQ(writeClassification(f.db().db(), ClassificationField::MemberFlag, " 2 "), 2);
    EXPECT_EQ(goodsWhere(f, "ywhuiyuan = '2'"), (QStringList{"001", "003"}));
    EXPECT_EQ(goodsWhere(f, "xz = '1'"), QStringList{});
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM yueqm").toInt(), 0);

    // The pick list was emptied by the previous write, so nothing is listed and the count is 0.
    EXPECT_EQ(writeClassification(f.db().db(), ClassificationField::Location, "B2"), 0)
        << "an empty pick list writes nothing";
    EXPECT_EQ(goodsWhere(f, "hw = 'B2'"), QStringList{});
}

TEST_P(BatchClassification, WorkstationsWritingAtOnceEachWriteTheirOwnPicksOnly) {
    MasterDataFixture f(GetParam());
    constexpr int kStations = 2, kRounds = 5;
    QStringList picks[kStations], waiting;
    // Of 30 goods, codes 000–019 alternate between the two stations, ten each, and 020–029 wait
    // for a third station.
    for (int g = 0; g < 30; ++g) {
        const QString code = QString("%1").arg(g, 3, 10, QChar('0'));
        f.addGoods(code, "Goods" + code);
        (g < 20 ? picks[g % kStations] : waiting) << code;
    }
    // A third workstation has picked these and not written yet.
    f.db().exec("UPDATE mc SET xz = '1' WHERE bm >= '020'");
    // openAnother gives each station its own connection, so each one's yueqm session table is
    // separate from the other's.
    QSqlDatabase stations[kStations] = {f.db().openAnother(), f.db().openAnother()};
    QStringList faults[kStations];
    for (int round = 0; round < kRounds; ++round) {
        for (int s = 0; s < kStations; ++s) {
            // The pick list is refilled every round, because each successful write empties it.
            ledgero::schema::createSessionTable(stations[s], "yueqm");
            for (const QString& code : picks[s])
                ledgero::run(stations[s],
                             ledgero::Sql(u("INSERT INTO yueqm (名称码) VALUES (:c)"), {{":c", code}}));
            ledgero::run(
                stations[s],
                ledgero::Sql(u("UPDATE mc SET xz = '1' WHERE bm IN (SELECT 名称码 FROM yueqm)"), {}));
        }
        // The barrier releases both threads together, so the two writes overlap.
        std::barrier start(kStations);
        auto write = [&](int s) {
            start.arrive_and_wait();
            try {
                // The category is station then round; for example, station 1 in round 3 writes
                // "13", two characters as a category needs.
                const QString category = QString("%1%2").arg(s).arg(round);
                const int written = writeClassification(stations[s], ClassificationField::Category, category);
                // Faults are collected instead of asserted inside the threads and are reported
                // after both joins.
                if (written != int(picks[s].size()))
                    faults[s] << QString("round %1 wrote %2 goods").arg(round).arg(written);
            } catch (const ledgero::DbError& e) {
                faults[s] << e.message();
            }
        };
        std::thread one(write, 0), two(write, 1);
        one.join();
        two.join();
    }
    for (const QStringList& fault : faults)
        EXPECT_TRUE(fault.isEmpty()) << fault.join(" | ").toStdString();
    for (int s = 0; s < kStations; ++s)
        EXPECT_EQ(goodsWhere(f, QString("mcfl = '%1%2'").arg(s).arg(kRounds - 1)), picks[s]) << s;
    EXPECT_EQ(goodsWhere(f, "xz = '1'"), waiting) << "another workstation's picks keep their marks";
}

TEST_P(BatchClassification, WindowWritesTheChosenValueToThePickedGoodsOnly) {
    MasterDataFixture f(GetParam());
    f.login("00");
    addClassificationData(f);
    TFORMplmcgl w;
    w.show();
    EXPECT_EQ(w.windowTitle(), u("批量名称归类"));
    EXPECT_EQ(candidates(f), (QStringList{"001", "002", "003"}));

    // With no location, category or member-price value chosen, each button adds its own refusal,
    // in button order.
    w.Button1->click();
    w.Button2->click();
    w.Button3->click();
    EXPECT_EQ(f.messages().texts(),
              (QStringList{u("没有选择货位！"), u("没有选择类别！"), u("没有选择有无会员价！")}));
    f.messages().clear();

    pick(w, f, "001");
    pick(w, f, "003");
    EXPECT_EQ(candidates(f), QStringList{"002"}) << "picked goods leave the candidates";
    EXPECT_EQ(w.pickList()->rowCount(), 2);
    // The pick list is this workstation's own: the shared table stays empty.
    {
        // A separate connection still counts zero rows in yueqm while two goods are picked.
        QSqlDatabase other = f.db().openAnother();
        QSqlQuery q = ledgero::run(other, ledgero::Sql("SELECT count(*) FROM yueqm", {}));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }

    {
        // The hook answers the picker opened by the location box's button with the row whose name
        // contains the given text.
        ScopedModalHook hook(answerPicker(u("二号")));
        w.edhw->button()->trigger();
    }
    EXPECT_EQ(w.edhw->text(), u("二号架"));
    EXPECT_EQ(w.edhwbm->text(), "B2");
    w.Button1->click();
    EXPECT_TRUE(f.messages().texts().isEmpty());
    EXPECT_EQ(goodsWhere(f, "hw = 'B2'"), (QStringList{"001", "003"}));
    EXPECT_EQ(goodsWhere(f, "hw = 'A1'"), QStringList{"002"});
    EXPECT_EQ(w.pickList()->rowCount(), 0) << "the pick list is emptied";
    EXPECT_EQ(f.db().scalar("SELECT count(*) FROM yueqm").toInt(), 0);
    EXPECT_EQ(candidates(f), (QStringList{"001", "002", "003"})) << "written goods come back";

    // A cancelled location keeps the earlier one; a cancelled member-price code is emptied.
    {
        // A cancelled location pick leaves the earlier code B2 in place.
        ScopedModalHook hook(answerPicker({}, false));
        w.edhw->button()->trigger();
        EXPECT_EQ(w.edhwbm->text(), "B2");
    }
    {
        ScopedModalHook hook(answerPicker(u("有")));
        w.edywhy->button()->trigger();
    }
    EXPECT_EQ(w.edywhybm->text(), "1");
    {
        ScopedModalHook hook(answerPicker({}, false));
        // A cancelled member-price pick empties its code box, so Button3 refuses again.
        w.edywhy->button()->trigger();
    }
    EXPECT_TRUE(w.edywhybm->text().isEmpty());
    w.Button3->click();
    EXPECT_EQ(f.messages().texts(), QStringList{u("没有选择有无会员价！")});
    f.messages().clear();

    // 仅货位空白 narrows to goods without a location, and a write takes them out of it.
    f.db().exec("UPDATE mc SET hw = '' WHERE bm = '002'");
    // With CheckBox1 checked, only goods whose location is blank are candidates.
    w.CheckBox1->setChecked(true);
    EXPECT_EQ(candidates(f), QStringList{"002"});
    pick(w, f, "002");
    w.Button1->click();
    // Once 002 gets location B2, it no longer passes the blank-location filter.
    EXPECT_EQ(candidates(f), QStringList{});
    EXPECT_EQ(goodsWhere(f, "hw = 'B2'"), (QStringList{"001", "002", "003"}));

    w.close();
    // No good keeps an xz mark after the window closes.
    EXPECT_EQ(goodsWhere(f, "xz = '1'"), QStringList{});
}
