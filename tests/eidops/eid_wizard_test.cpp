// The EID wizard, driven offscreen through the editor library: both paths,
// the field grid, the file choices, the checks made before an operation and
// what the window leaves behind when it goes.
#include "eid_fixture.h"
#include "form_helpers.h"
#include "frm_eidedit.h"
#include "host_utility.h"
#include "modules.h"
#include "shell_services.h"
#include "shell_state.h"
#include "test_env.h"
#include "window_fixture.h"
#include "zerovize.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace rav::eid
{
namespace
{

using test::Row;
using Ids = std::vector<std::string>;

class EidWizard : public test::WindowTest<FrmEidedit>
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        HostUtility::instance().WriteSetting("Zarov2U", "LibDir", dir.path().string());
        auto& s = shell::shellState();
        s.DBaseName.clear();
        s.TempDir = (dir / "tmp").string();
        fs::create_directories(s.TempDir);
        FrmEidedit::setFileChooser(scriptedFiles());
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        FrmEidedit::setFileChooser(nullptr);
    }

    // Opened as the main window opens the module, on `current` as the current EID.
    void open(const std::string& current = "")
    {
        shell::shellState().DBaseName = current;
        window = qobject_cast<FrmEidedit*>(shell::CreateModuleWindow(shell::ModuleKind::EidWizard));
        ASSERT_FALSE(window.isNull());
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void click(const char* name) { find<QAbstractButton>(name)->click(); }
    void choose(const char* button, const fs::path& file)
    {
        answers.push_back(QString::fromStdString(file.string()));
        click(button);
    }
    void nextTimes(int n)
    {
        for (int i = 0; i < n; ++i)
            next()->click();
    }
    QString shown(const char* panel) { return find<ZerOvize>(panel)->caption(); }
    QString typed(const char* box) { return find<QLineEdit>(box)->text(); }
    QTableView* grid() { return find<QTableView>("tblFields"); }
    // The grid's cells, row by row.
    std::vector<QString> cells()
    {
        std::vector<QString> out;
        const QAbstractItemModel* m = grid()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                out.push_back(m->index(r, c).data().toString());
        return out;
    }
    QLineEdit* nameBox() { return find<QLineEdit>("txtField_0"); }
    QLineEdit* sizeBox() { return find<QLineEdit>("txtField_1"); }

    std::string MakeEid(const std::string& name, const std::vector<Row>& rows = {})
    {
        return test::MakeCodeNameEid(dir / name, rows);
    }
    std::vector<std::string> Codes(const std::string& file)
    {
        std::vector<std::string> out;
        for (const Row& r : test::Records(file, "Code"))
            out.push_back(r[0].value_or(""));
        return out;
    }
    // Types a field into the entry boxes the way a user does and updates.
    void defineField(const QString& name, const QString& size)
    {
        nameBox()->setFocus();
        nameBox()->selectAll();
        QTest::keyClicks(nameBox(), name);
        QTest::keyClick(nameBox(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), sizeBox());
        sizeBox()->selectAll();
        QTest::keyClicks(sizeBox(), size);
        QTest::keyClick(sizeBox(), Qt::Key_Return); // commits, as Update does
    }
    // Opens the wizard on an existing EID and moves to "Step 1 of 3".
    void openOnEid(const std::string& file)
    {
        open(file);
        next()->click();
        ASSERT_EQ(window->path(), FrmEidedit::Path::Edit);
        ASSERT_EQ(window->step(), 0);
    }
    void setRange(const char* from, const char* to)
    {
        find<QLineEdit>("txtOptField_0")->setText(from);
        find<QLineEdit>("txtOptField_1")->setText(to);
    }
    Ids messageIds()
    {
        Ids ids;
        for (const auto& m : messages.messages)
            ids.push_back(m.id);
        messages.messages.clear();
        return ids;
    }
};

TEST_F(EidWizard, FirstPageFollowsTheCurrentEidAndChecksChosenFiles)
{
    open();
    EXPECT_TRUE(find<QRadioButton>("optnFileType_0")->isChecked());
    EXPECT_EQ(typed("txtFileName_0"), QString::fromStdString((dir / "Part.eid").string()));
    EXPECT_TRUE(next()->isEnabled());
    EXPECT_FALSE(back()->isEnabled());
    // A dismissed dialog keeps the proposed name, without a folder.
    click("cmdFile_0");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].proposedName, "Part.Eid");
    EXPECT_EQ(requests[0].directory, QString::fromStdString(dir.path().string()));
    EXPECT_EQ(typed("txtFileName_0"), "Part.Eid");
    EXPECT_TRUE(next()->isEnabled());

    // The existing file's Next waits for an EID.
    test::writeFile(dir / "Other.eid", "text");
    click("optnFileType_1");
    EXPECT_FALSE(next()->isEnabled());
    choose("cmdFile_1", MakeEid("Good.eid"));
    EXPECT_FALSE(requests.back().save);
    EXPECT_TRUE(next()->isEnabled());
    // A name can be typed: a file is checked as it is typed (one that is no
    // EID keeps Next off, and nothing is said); a server when the typing is
    // done, and its password is never shown.
    QLineEdit* name = find<QLineEdit>("txtFileName_1");
    name->clear();
    QTest::keyClicks(name, QString::fromStdString((dir / "Other.eid").string()));
    EXPECT_FALSE(next()->isEnabled());
    EXPECT_TRUE(messages.messages.empty());
    name->clear();
    QTest::keyClicks(name, QString::fromStdString((dir / "Good.eid").string()));
    EXPECT_TRUE(next()->isEnabled());
    const std::string server = "postgresql://user:secret@127.0.0.1:1/none?table=Device";
    name->clear();
    QTest::keyClicks(name, QString::fromStdString(server));
    EXPECT_TRUE(next()->isEnabled());
    next()->click(); // no such server: said, and the first page stays
    EXPECT_EQ(messageIds(), Ids { "99892" });
    EXPECT_EQ(window->step(), -1);
    EXPECT_FALSE(next()->isEnabled());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text().toStdString(), db::nameWithoutPassword(server));
    EXPECT_EQ(name->text().indexOf("secret"), -1);
    delete window.data();

    // Opened on a current EID: the edit path, with that file checked.
    const std::string eid = MakeEid("Cur.eid");
    open(eid);
    EXPECT_TRUE(find<QRadioButton>("optnFileType_1")->isChecked());
    EXPECT_EQ(typed("txtFileName_1"), QString::fromStdString(eid));
    EXPECT_TRUE(next()->isEnabled());
    delete window.data();
    test::writeFile(dir / "Text.eid", "not a database");
    open((dir / "Text.eid").string());
    EXPECT_FALSE(next()->isEnabled());
}

// The grid shows the field list (its rules are tested on the model) and
// Enter commits. A failed build says why and stays; Back keeps the grid and
// Next rebuilds the EIC list. A built file goes on to the edit path, or the
// wizard closes when it is not to be edited; either way it is the current EID.
TEST_F(EidWizard, FieldGridThenCreationFailsOrGoesOnToTheEditPath)
{
    open();
    const QString file = typed("txtFileName_0");
    next()->click();
    ASSERT_EQ(window->path(), FrmEidedit::Path::Create);
    QTableView* g = grid();
    EXPECT_FALSE(next()->isEnabled() || find<QPushButton>("cmdAddUp_1")->isEnabled());
    defineField("Code", "5");
    defineField("", "255"); // an empty name passes the grid, the engine refuses it
    EXPECT_EQ(cells(), (std::vector<QString> { "Code", "5", "", "255", "", "" }));
    EXPECT_EQ(g->currentIndex().row(), 2); // the entry row, empty again
    EXPECT_TRUE(nameBox()->text().isEmpty() && next()->isEnabled());
    EXPECT_EQ(sizeBox()->text(), "") << "an empty size stays empty, not 0";
    next()->click();
    auto* list = find<QListWidget>("lstFields");
    list->setCurrentRow(0);
    next()->click();
    EXPECT_EQ(messages.messages.at(0).text.rfind("Database creation error : ", 0), 0u);
    EXPECT_EQ(messageIds(), Ids { "5412" });
    EXPECT_EQ(window->step(), 1);
    EXPECT_FALSE(window->done());

    // A row picked in the grid loads the boxes; Delete removes it.
    back()->click();
    g->setCurrentIndex(g->model()->index(0, 1));
    EXPECT_EQ(nameBox()->text(), "Code");
    EXPECT_EQ(sizeBox()->text(), "5");
    g->setCurrentIndex(g->model()->index(1, 0));
    click("cmdAddUp_1");
    EXPECT_EQ(cells(), (std::vector<QString> { "Code", "5", "", "" }));
    EXPECT_EQ(window->fields().current(), 1);
    // A refused entry says why and goes back to the box to correct.
    defineField("Name", "0");
    EXPECT_EQ(messageIds(), Ids { "5416" });
    EXPECT_EQ(QApplication::focusWidget(), sizeBox());
    defineField("Name", "10");
    defineField("Price", "8");
    next()->click();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "Name");
    list->setCurrentRow(0);
    next()->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, file.toStdString() + " created with 3 fields; Code is its EIC field.");
    EXPECT_TRUE(window->done());
    EXPECT_EQ(db::Database::open(file.toStdString(), db::OpenMode::Shared).tableDef("Device").fields.at(2).size, 8);
    // Straight on to the edit path of the new file; Cancel keeps it current.
    EXPECT_EQ(window->path(), FrmEidedit::Path::Edit);
    EXPECT_EQ(window->step(), 0);
    EXPECT_FALSE(back()->isEnabled());
    EXPECT_EQ(shown("qpnDBName_0"), file);
    click("cmdBrwse_2");
    EXPECT_TRUE(closed());
    EXPECT_EQ(shell::shellState().DBaseName, file.toStdString());

    open();
    choose("cmdFile_0", dir / "New.eid");
    next()->click();
    defineField("Code", "5");
    next()->click();
    find<QCheckBox>("chkFields")->setChecked(false);
    messages.messages.clear();
    next()->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(messageIds(), Ids { "916141" });
    EXPECT_EQ(shell::shellState().DBaseName, (dir / "New.eid").string());
    EXPECT_TRUE(IsEidDatabase((dir / "New.eid").string()));
}

// A start no record has stays on the options page with the start box to
// correct; an end no record has is asked about (No stays, Yes goes on).
TEST_F(EidWizard, ExportOfARangeThroughEveryEditPageAfterItsChecks)
{
    const std::string eid
        = MakeEid("Part.eid", { { "A1", "one" }, { "A2", "two" }, { "A3", std::nullopt }, { "A4", "four" } });
    openOnEid(eid);
    click("optnOperation_1");
    EXPECT_FALSE(next()->isEnabled()); // no file chosen yet
    const fs::path out = dir / "Out.txt";
    choose("cmdEli_0", out);
    EXPECT_TRUE(requests.back().save);
    EXPECT_EQ(requests.back().proposedName, "Part.txt");
    EXPECT_TRUE(next()->isEnabled());

    next()->click();
    EXPECT_EQ(window->step(), 1);
    EXPECT_FALSE(find<QCheckBox>("chktrimVal")->isEnabled());
    auto* fields = find<QComboBox>("cboOptField_0");
    ASSERT_EQ(fields->count(), 2);
    EXPECT_FALSE(fields->isEnabled());
    click("chkSpeciRange");
    EXPECT_TRUE(fields->isEnabled());
    find<QComboBox>("cboDelimit")->setCurrentText(";x");
    setRange("B9", "A3");
    next()->click();
    EXPECT_EQ(messageIds(), Ids { "548" });
    EXPECT_EQ(window->step(), 1);
    EXPECT_EQ(QApplication::focusWidget(), find<QLineEdit>("txtOptField_0"));
    setRange("a2", "Z9");
    messages.answer = false;
    next()->click();
    EXPECT_EQ(messageIds(), Ids { "547" });
    EXPECT_EQ(window->step(), 1);
    messages.answer = true;
    nextTimes(2);
    EXPECT_TRUE(closed());
    EXPECT_EQ(test::readFile(out), "A2;two\r\nA3;\r\nA4;four\r\n");
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].id, "547");
    EXPECT_EQ(messages.messages[1].text, "3 records exported from " + eid + " to " + out.string() + ".");
    EXPECT_EQ(shell::shellState().DBaseName, eid);
}

TEST_F(EidWizard, ImportAsksBeforeAMassUpdate)
{
    const std::string eid = MakeEid("Part.eid", { { "A1", "old" } });
    test::writeFile(dir / "In.txt", "A1\tnew\r\nA2\tx\r\n");
    openOnEid(eid);
    click("optnOperation_2");
    EXPECT_FALSE(next()->isEnabled());
    choose("cmdEli_1", dir / "In.txt");
    EXPECT_FALSE(requests.back().save);
    next()->click();
    EXPECT_TRUE(find<QCheckBox>("chktrimVal")->isEnabled());
    click("chkSpeciRange");
    EXPECT_FALSE(find<QComboBox>("cboOptField_1")->isEnabled()); // no sort for the import
    click("chkSpeciRange");
    click("optnUpdatetype_0");
    find<QComboBox>("cboDelimit")->setCurrentText("tab");

    messages.answer = false;
    next()->click();
    EXPECT_EQ(messageIds(), Ids { "5413" });
    EXPECT_EQ(window->step(), 1);
    messages.answer = true;
    nextTimes(2);
    EXPECT_TRUE(closed());
    EXPECT_EQ(Codes(eid), (std::vector<std::string> { "A1", "A2" }));
    EXPECT_EQ(test::readFile(dir / "In.log"), "");
}

// A removal asks first, naming the file and the count, with No as the
// default; No (or nothing to delete) keeps the records and the wizard.
TEST_F(EidWizard, RemovalAsksWithTheCountAndReportsWhatWentOrKeeps)
{
    const std::string eid = MakeEid("Part.eid", { { "A1", "one" }, { "A2", "two" }, { "A3", "three" } });
    struct Case {
        const char* from; // nullptr: no range
        const char* to;
        bool yes;
        Ids shown;
        std::string question;
        std::size_t left;
    };
    const Case cases[] = {
        { nullptr, nullptr, false, { "916001" }, "Delete all 3 records from Part.eid?", 3 },
        { "A2", "A3", false, { "916002" }, "Delete 2 records (Code from \"A2\" to \"A3\") from Part.eid?", 3 },
        { "A2", "A3", true, { "916002", "916003" }, "", 1 },
        { nullptr, nullptr, true, { "916001", "916003" }, "", 0 },
        { nullptr, nullptr, true, { "916011" }, "", 0 }, // nothing left to delete
    };
    for (const Case& c : cases) {
        openOnEid(eid);
        next()->click();
        if (c.from) {
            click("chkSpeciRange");
            setRange(c.from, c.to);
        }
        next()->click();
        messages.answer = c.yes;
        next()->click();
        const auto first = messages.messages.empty() ? UserMessage {} : messages.messages[0];
        EXPECT_EQ(messageIds(), c.shown) << c.yes;
        if (!c.question.empty()) {
            EXPECT_EQ(first.text, c.question);
            EXPECT_TRUE(first.noByDefault);
        }
        EXPECT_EQ(Codes(eid).size(), c.left);
        EXPECT_EQ(closed(), c.shown.size() == 2) << c.question;
        if (!window.isNull()) {
            EXPECT_EQ(window->step(), 2);
        }
        delete window.data();
    }
}

// An import that ends at once, or stores nothing, closes the wizard and says
// why, offering the log when there is one. One that ended at once leaves the
// current EID as it was; one that ran makes its EID the current one.
TEST_F(EidWizard, ImportThatFailsOrStoresNothingSaysWhy)
{
    const std::string current = MakeEid("Current.eid");
    const std::string other = MakeEid("Other.eid", { { "A1", "one" } });
    test::writeFile(dir / "In.txt", "A1;one;x\r\nA2;two;y\r\n");
    std::vector<QString> opened;
    shell::SetDesktopOpener([&](const QString& path) { opened.push_back(path); });
    for (const auto& [text, id, after] :
        { std::tuple { "vanished.txt", "916008", current }, std::tuple { "In.txt", "916007", other } }) {
        open(current);
        choose("cmdFile_1", other);
        next()->click();
        EXPECT_EQ(shown("qpnDBName_0"), QString::fromStdString(other));
        click("optnOperation_2");
        choose("cmdEli_1", dir / text);
        messages.answer = true;
        nextTimes(3); // the delimiter stays ",": every line of In.txt is refused
        EXPECT_TRUE(closed());
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_NE(messages.messages[0].text.find(text), std::string::npos);
        EXPECT_EQ(messageIds(), Ids { id });
        EXPECT_EQ(shell::shellState().DBaseName, after);
    }
    shell::SetDesktopOpener(nullptr);
    EXPECT_EQ(opened, std::vector<QString> { QString::fromStdString((dir / "In.log").string()) });
    EXPECT_EQ(Codes(other), std::vector<std::string> { "A1" });
}

// Each access key of every page leads to one control, in either language.
// Cancel on any page closes the wizard and leaves the current EID, and what
// it holds, alone: no new file, no operation run.
TEST_F(EidWizard, AccessKeysDoNotClashOnAnyPageAndCancelChangesNothing)
{
    const std::string eid = MakeEid("Part.eid", { { "A1", "one" } });
    for (const char* language : { "en", "de" }) {
        HostUtility::instance().setLanguage(language);
        const auto check = [&](const char* page) {
            EXPECT_EQ(shell::ClashingAccessKeys(window).join(' ').toStdString(), "") << language << " " << page;
            screenshot(window, QString("eid-wizard-%1-%2").arg(language, QString(page).replace(' ', '-')));
        };
        const auto cancel = [&] {
            click("cmdBrwse_2");
            EXPECT_TRUE(closed()) << language;
            EXPECT_EQ(shell::shellState().DBaseName, eid);
        };
        open(eid);
        cancel();
        open(eid);
        click("optnFileType_0");
        EXPECT_FALSE(next()->isEnabled()); // no name for the new file yet
        choose("cmdFile_0", dir / "New.eid");
        check("first");
        next()->click();
        defineField("Code", "5");
        check("create 1");
        next()->click();
        check("create 2");
        cancel();
        openOnEid(eid);
        check("edit 1");
        next()->click();
        check("edit 2");
        next()->click();
        check("edit 3");
        cancel();
    }
    EXPECT_FALSE(fs::exists(dir / "New.eid"));
    EXPECT_EQ(Codes(eid), std::vector<std::string> { "A1" });
}

} // namespace
} // namespace rav::eid
