// The settings files of the application and the widget: written in the format QSettings reads,
// and never left empty or cut off by a write that fails (a full disk, a file-size limit).

#include "KorvaneQtSupport/SettingsFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSignalSpy>
#include <QSize>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Korvane/support/UserDefaults.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneWidget/WidgetSettings.h"
#include "support/ForkedProcess.h"
#include "support/Process.h"
#include "support/SmallFileSystem.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvane;

namespace {

using korvane::testing::readTextFile;

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A value longer than a page of the file system, so that the settings need more room than a
// lock file does.
const QString textLongerThanAPage(6000, 'k');

// How a value shows in a failure message.
std::string shown(const QVariant& value) {
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}

}  // namespace

// Every kind of key and value reads back from our text as it does from the file QSettings
// writes itself.
TEST(SettingsFile, ItsTextReadsBackAsTheFileQSettingsWrites) {
    const std::vector<std::pair<QString, QVariant>> values = {
        {"plain", "value"},
        {"empty", ""},
        {"dotted.key-name_1", "edge spaces are kept "},
        {"leading", " space"},
        {"separators", "a,b;c=d"},
        {"escapes", "quote \" back\\slash\nline\ttab\rreturn\a\b\f\v"},
        {"nul", QString("nul") + QChar(0) + "af"},
        {"control", QString(QChar(1)) + "be" + QChar(0x1f)},
        {"unicode", "ünïcødé ✓ 漢字 😀 \u007f"},
        {"at", "@starts with at"},
        {"atat", "@@twice"},
        {"pointText", "@Point(1 2)"},
        {"switch", true},
        {"off", false},
        {"count", 42},
        {"negative", -7},
        {"large", qlonglong(1) << 40},
        {"fraction", 2.5},
        {"position", QPoint(40, -60)},
        {"size", QSize(3, 4)},
        {"rect", QRect(1, 2, 3, 4)},
        {"bytes", QByteArray("\0\xff raw\x7f", 7)},
        {"noList", QStringList()},
        {"oneList", QStringList{"one"}},
        {"list", QStringList{"a", "b,c", "@x", " sp ", ""}},
        {"mixedList", QVariantList{1, "two"}},
        {"date", QDateTime(QDate(2026, 12, 15), QTime(7, 30), Qt::UTC)},
        {"invalid", QVariant()},
        {"with space", "x"},
        {"percent%", "x"},
        {"ünï", "x"},
        {"group/inner", "in a group"},
        {"General/x", "a group named General"},
        {"general/y", "and general"},
        {"a/b/c", "deeper"},
        {"Ω/ß", "non-Latin group"},
    };
    korvane::testing::TemporaryDirectory folder;
    QVariantMap map;
    {
        QSettings written(qtPath(folder / "qt.conf"), QSettings::IniFormat);
        for (const auto& [key, value] : values) {
            written.setValue(key, value);
            map.insert(key, value);
        }
        written.sync();
        ASSERT_EQ(written.status(), QSettings::NoError);
    }
    {
        QFile ours(qtPath(folder / "ours.conf"));
        ASSERT_TRUE(ours.open(QIODevice::WriteOnly));
        ours.write(iniText(map));
    }
    // Read from a copy: QSettings would give back what it holds of the file it wrote.
    std::filesystem::copy_file(folder / "qt.conf", folder / "qt-copy.conf");
    const QSettings expected(qtPath(folder / "qt-copy.conf"), QSettings::IniFormat);
    const QSettings actual(qtPath(folder / "ours.conf"), QSettings::IniFormat);
    EXPECT_EQ(actual.status(), QSettings::NoError);
    EXPECT_EQ(actual.allKeys(), expected.allKeys());
    for (const QString& key : expected.allKeys()) {
        EXPECT_EQ(actual.value(key), expected.value(key))
            << key.toStdString() << ": " << shown(actual.value(key)) << " instead of "
            << shown(expected.value(key));
    }
    // And a file read by SettingsFile holds what QSettings wrote.
    std::filesystem::copy_file(folder / "qt.conf", folder / "qt-again.conf");
    const SettingsFile reread(qtPath(folder / "qt-again.conf"));
    for (const QString& key : expected.allKeys()) {
        EXPECT_EQ(reread.value(key), expected.value(key)) << key.toStdString();
    }
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "QSettings wrote:\n"
                      << readTextFile(folder / "qt.conf") << "\nours:\n"
                      << readTextFile(folder / "ours.conf");
    }
}

// Each write is read by the next reader, however quickly they follow one another and though
// the file keeps its size.
TEST(SettingsFile, AReadAfterAWriteGetsWhatWasWritten) {
    korvane::testing::TemporaryDirectory folder;
    const QString path = qtPath(folder / "Korvane.conf");
    SettingsFile writer(path);
    for (int round = 0; round < 200; ++round) {
        const QString period = round % 2 == 0 ? "last30Days" : "last90Days";
        writer.setValue("insightsPeriod", period);
        ASSERT_EQ(SettingsFile(path).value("insightsPeriod"), period) << "round " << round;
    }
}

// A settings file kept as a link (into a folder of dotfiles, say) stays a link: the file it
// points to gets the settings, also when it does not exist yet, and through a relative link
// and a chain of two.
TEST(SettingsFile, ALinkedFileIsWrittenWhereItPoints) {
    korvane::testing::TemporaryDirectory folder;
    std::filesystem::create_directory(folder / "dotfiles");
    std::ofstream(folder / "dotfiles" / "Korvane.conf") << "[General]\nfirstTimeOpening=false\n";
    std::filesystem::create_symlink(folder / "dotfiles" / "Korvane.conf", folder / "Korvane.conf");
    SettingsFile(qtPath(folder / "Korvane.conf")).setValue("search.inspector", true);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "Korvane.conf"));
    const SettingsFile linked(qtPath(folder / "dotfiles" / "Korvane.conf"));
    EXPECT_EQ(linked.value("firstTimeOpening"), "false");
    EXPECT_EQ(linked.value("search.inspector"), "true");

    // Links to a file the dotfiles do not hold yet.
    std::filesystem::create_symlink("dotfiles/KorvaneWidget.conf", folder / "KorvaneWidget.conf");
    std::filesystem::create_symlink(folder / "Other.conf", folder / "dotfiles" / "Other.conf");
    std::filesystem::create_symlink("dotfiles/Other.conf", folder / "Chain.conf");
    for (const char* name : {"KorvaneWidget.conf", "Chain.conf"}) {
        SCOPED_TRACE(name);
        SettingsFile(qtPath(folder / name)).setValue("family", "large");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / name));
        EXPECT_EQ(SettingsFile(qtPath(folder / name)).value("family"), "large");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "dotfiles" / "KorvaneWidget.conf"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "dotfiles" / "Other.conf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "Other.conf"));
}

// The file changed by another program (sed -i, as the README's reader may run it) between two
// changes of the application's and of the widget's settings: every key that program changed,
// added or removed stays as it left it, unless this process changed that key since.
TEST(SettingsFile, KeysChangedByAnotherProgramKeepTheirValues) {
    korvane::testing::TemporaryDirectory folder;
    const auto edit = [](const std::filesystem::path& file, const std::string& script) {
        const auto result = korvane::testing::runProcess({"/bin/sed", "-i", script, file.string()});
        ASSERT_EQ(result.status, 0) << result.standardError;
    };

    const auto appFile = folder / "Korvane.conf";
    UserDefaults defaults(qtPath(appFile));
    defaults.setValue("explain.model", "qwen2.5-coder-7b");
    defaults.setValue("explain.endpoint", "http://127.0.0.1:8080/v1");
    defaults.setValue("search.compact.view", false);
    defaults.setValue("insightsPeriod", "last30Days");
    edit(appFile,
         "s/^explain.model=.*/explain.model=hand-edited-model/;"
         "/^explain.endpoint=/d;"
         "s/^insightsPeriod=.*/insightsPeriod=allTime/;"
         "/^\\[General\\]/a explain.keyFile=/home/me/model.key");
    // A change made here after the edit wins over the edit's value of the same key.
    defaults.setValue("insightsPeriod", "last90Days");
    defaults.setValue("search.compact.view", true);
    {
        const SettingsFile stored(qtPath(appFile));
        EXPECT_EQ(stored.value("explain.model"), "hand-edited-model");
        EXPECT_FALSE(stored.contains("explain.endpoint"));
        EXPECT_EQ(stored.value("explain.keyFile"), "/home/me/model.key");
        EXPECT_EQ(stored.value("insightsPeriod"), "last90Days");
        EXPECT_EQ(stored.value("search.compact.view"), "true");
    }
    // And the process goes on with the other program's values.
    EXPECT_EQ(defaults.stringValue("explain.model"), "hand-edited-model");
    EXPECT_EQ(defaults.stringValue("explain.keyFile"), "/home/me/model.key");

    const auto widgetFile = folder / "KorvaneWidget.conf";
    WidgetSettings widget(qtPath(widgetFile), folder / "autostart");
    widget.setFamily(WidgetFamily::small);
    widget.setPosition(QPoint(10, 20));
    edit(widgetFile, "s/^family=.*/family=medium/");
    widget.setPosition(QPoint(30, 40));
    const WidgetSettings stored(qtPath(widgetFile), folder / "autostart");
    EXPECT_EQ(stored.family(), WidgetFamily::medium);
    EXPECT_EQ(stored.position(), QPoint(30, 40));
    EXPECT_EQ(widget.family(), WidgetFamily::medium);
}

// A disk with room for QSettings' lock file but not for the settings: the file keeps what it
// held, the failure is told, the value holds in memory and is stored by the next write once
// there is room.
TEST(SettingsFile, AWriteThatFailsOnAFullDiskKeepsTheFileWhole) {
    korvane::testing::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << *disk.mountFailure();
    }
    const auto path = disk / "Korvane.conf";
    SettingsFile settings(qtPath(path));
    settings.setValue("explain.keyFile", textLongerThanAPage);
    settings.setValue("search.compact.view", false);
    const std::string before = readTextFile(path);
    // One page left.
    std::ofstream(disk / "spare") << std::string(4096, 's');
    disk.fill();
    std::filesystem::remove(disk / "spare");

    try {
        settings.setValue("search.compact.view", true);
        ADD_FAILURE() << "the write was reported as done";
    } catch (const FileSystemError& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(readTextFile(path), before);
    EXPECT_EQ(settings.value("search.compact.view"), true);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.path()), {}), 2)
        << "only the settings and the filler";

    disk.free();
    settings.setValue("insightsPeriod", "allTime");
    const SettingsFile reread(qtPath(path));
    EXPECT_EQ(reread.value("search.compact.view").toBool(), true);
    EXPECT_EQ(reread.value("insightsPeriod"), "allTime");
    EXPECT_EQ(reread.value("explain.keyFile"), textLongerThanAPage);
}

// A file-size limit (ulimit -f) below the file's size: the write fails with EFBIG, and the
// file is not cut off at the limit.
TEST(SettingsFile, AWriteBeyondTheFileSizeLimitKeepsTheFileWhole) {
    korvane::testing::TemporaryDirectory folder;
    const auto path = folder / "KorvaneWidget.conf";
    SettingsFile(qtPath(path)).setValue("family", "medium");
    const std::string before = readTextFile(path);
    korvane::testing::ForkedProcess child([&](const auto&) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SettingsFile settings(qtPath(path));
        try {
            settings.setValue("explain.keyFile", textLongerThanAPage);
        } catch (const FileSystemError& error) {
            return std::string(error.what()).find("File too large") != std::string::npos ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(child.wait(), 0) << "1: the write was reported as done; 2: another reason";
    EXPECT_EQ(readTextFile(path), before);
}

namespace {

unsigned modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// A read-only settings file (chmod 444): a change is told as a full disk is, and the file is
// left as it is rather than replaced by a writable one; the change holds in memory.
void expectReadOnlyFileKept() {
    korvane::testing::TemporaryDirectory folder;
    const auto path = folder / "Korvane.conf";
    SettingsFile(qtPath(path)).setValue("family", "medium");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
    const std::string before = readTextFile(path);
    UserDefaults defaults(qtPath(path));
    QSignalSpy failures(&defaults, &UserDefaults::saveFailed);
    defaults.setValue("search.compact.view", true);
    ASSERT_EQ(failures.size(), 1);
    const std::string reason = failures.front().at(1).toString().toStdString();
    EXPECT_NE(reason.find(path.string()), std::string::npos) << reason;
    EXPECT_TRUE(reason.find("read-only") != std::string::npos ||
                reason.find("Permission denied") != std::string::npos)
        << reason;
    EXPECT_EQ(readTextFile(path), before);
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "no temporary file is left";
    EXPECT_TRUE(defaults.boolValue("search.compact.view"));
}

}  // namespace

// A write keeps the mode the user gave the file; a new file is the user's alone.
TEST(SettingsFile, AWriteKeepsTheModeOfTheFile) {
    korvane::testing::TemporaryDirectory folder;
    const auto created = folder / "Korvane.conf";
    SettingsFile(qtPath(created)).setValue("family", "medium");
    EXPECT_EQ(modeOf(created), 0600u);
    for (const unsigned mode : {0644u, 0640u, 0600u}) {
        std::filesystem::permissions(created, static_cast<std::filesystem::perms>(mode));
        SettingsFile(qtPath(created)).setValue("size", static_cast<int>(mode));
        EXPECT_EQ(modeOf(created), mode);
        EXPECT_EQ(SettingsFile(qtPath(created)).value("size").toUInt(), mode);
    }
}

// As the file's owner, and (where the tests run as root, who may write any file) as an
// unprivileged user, who may not write it.
TEST(SettingsFile, AReadOnlyFileIsToldAndNotReplaced) {
    expectReadOnlyFileKept();
    if (::geteuid() != 0) {
        return;
    }
    // The caller's TMPDIR may be private to the caller: a folder every user may enter.
    const korvane::testing::TemporaryDirectory temporary("/tmp");
    ASSERT_EQ(::chown(temporary.path().c_str(), 65534, 65534), 0);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto result = korvane::testing::runProcess(
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
         std::filesystem::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()},
        {.environment = {{"TMPDIR", temporary.path().string()}}});
    EXPECT_EQ(result.status, 0) << result.standardOutput << result.standardError;
    EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test."), std::string::npos)
        << result.standardOutput;
}
