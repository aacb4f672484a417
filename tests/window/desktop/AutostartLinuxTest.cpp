// Start at login on Linux: the autostart entry Ostrel writes, checked by
// desktop-file-validate (Debian's desktop-file-utils), and what is read
// back when the entry is changed or removed behind Ostrel's back.
#include "OstrelBuildFacts.h"
#include "TAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Puts the path together without asking TAutostart, so a change of the entry's folder or file name
// there makes these tests fail.
QString EntryPath(const QTemporaryDir& folder) {
    return folder.filePath(QStringLiteral("autostart/") + QString::fromUtf8(OstrelApplicationId) +
                           QStringLiteral(".desktop"));
}

// Returns the first whole line for the key, key included. The "=" in the comparison keeps a longer
// key with the same beginning from matching. A file that cannot be opened and a key that is absent
// both give an empty string.
QString Line(const QString& path, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            return line;
        }
    }
    return {};
}

// desktop-file-validate's complaints, empty when it has none.
std::string Validate(const QString& path) {
    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    // False both when the program could not be started and when it is still running after 30
    // seconds.
    if (!validate.waitForFinished(30000)) {
        return "desktop-file-validate did not run";
    }
    const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
    // The word "error" in the output counts as a complaint even with exit code 0, while other
    // remarks, such as hints, pass.
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0 ||
        said.contains("error")) {
        // A failing run that printed nothing still needs a text, because an empty result means a
        // valid entry.
        return said.isEmpty() ? "exit code " + std::to_string(validate.exitCode())
                              : said.toStdString();
    }
    return {};
}

class AutostartLinux : public testing::Test {
protected:
    // Without the validator the tests are skipped on a developer's machine but fail where CI is
    // "true", so that a broken setup there cannot pass unnoticed. This holds for all tests of the
    // fixture, also those that never call Validate().
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true")) {
                FAIL() << "desktop-file-validate is missing (scripts/deps.sh installs it)";
            }
            GTEST_SKIP() << "desktop-file-validate is not installed";
        }
        ASSERT_TRUE(folder.isValid());
    }
    QTemporaryDir folder;
};

struct TExecCase {
    const char* program;
    const char* exec; // the line in the file
};

TEST_F(AutostartLinux, WrittenEntryIsValidAndStartsThisProgramMinimized) {
    // In the third case the one backslash before "e" becomes two inside the quotes and four in the
    // file, written as eight in this literal. "%" is doubled because a single one begins a field
    // code in Exec, and it needs no quotes, unlike the space, ";" and parentheses.
    const TExecCase cases[] = {
        {"/usr/bin/ostrel", "Exec=/usr/bin/ostrel --minimized"},
        {"/opt/My Tools/ostrel", "Exec=\"/opt/My Tools/ostrel\" --minimized"},
        // Inside quotes ", `, $ and \ take a backslash, and every backslash
        // is doubled again as the file's string values want.
        {"/opt/a\"b`c$d\\e/ostrel",
         "Exec=\"/opt/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e/ostrel\" --minimized"},
        {"/opt/100%/ostrel", "Exec=/opt/100%%/ostrel --minimized"},
        {"/opt/x;y (2)/ostrel", "Exec=\"/opt/x;y (2)/ostrel\" --minimized"},
    };
    for (const TExecCase& c : cases) {
        SCOPED_TRACE(c.program);
        // All cases share this folder and file name, so each round has to end with the entry
        // removed. In the first round the folder does not exist yet and SetEnabled() has to make
        // it.
        const QString location = folder.filePath(QStringLiteral("autostart"));
        TAutostart autostart(QString::fromUtf8(c.program), location);
        ASSERT_TRUE(autostart.SetEnabled(true));
        const QString path = EntryPath(folder);
        EXPECT_TRUE(autostart.IsEnabled());
        EXPECT_EQ(Line(path, QStringLiteral("Exec")).toStdString(), c.exec);
        EXPECT_EQ(Line(path, QStringLiteral("X-GNOME-Autostart-enabled")).toStdString(),
                  "X-GNOME-Autostart-enabled=true");
        EXPECT_EQ(Validate(path), "");
        // An exact comparison, 0600: any permission for group or others fails.
        EXPECT_EQ(std::filesystem::status(path.toStdString()).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        ASSERT_TRUE(autostart.SetEnabled(false));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_FALSE(autostart.IsEnabled());
    }
}

TEST_F(AutostartLinux, ReadsWhatIsOnDiskEveryTime) {
    // One object serves the whole test while the file is changed past it, so a remembered state
    // would show up as a wrong answer.
    TAutostart autostart(QStringLiteral("/usr/bin/ostrel"), folder.filePath("autostart"));
    EXPECT_FALSE(autostart.IsEnabled());
    ASSERT_TRUE(autostart.SetEnabled(true));
    const QString path = EntryPath(folder);
    ASSERT_TRUE(autostart.IsEnabled());

    // Deleted behind Ostrel's back.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(autostart.IsEnabled());
    // Switching off an entry that is not there is no failure.
    EXPECT_TRUE(autostart.SetEnabled(false));

    // Switched off by the desktop's own settings.
    const std::pair<QByteArray, QByteArray> switches[] = {
        {"Terminal=false", "Terminal=false\nHidden=true"},
        {"X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false"},
    };
    for (const auto& [was, now] : switches) {
        SCOPED_TRACE(now.toStdString());
        // Each round starts from a freshly written entry, so the edit of the round before cannot
        // be what switches it off.
        ASSERT_TRUE(autostart.SetEnabled(true));
        QFile entry(path);
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        QByteArray contents = entry.readAll();
        entry.close();
        // If the written entry no longer had this line, replace() would change nothing, and the
        // failure further down would point at IsEnabled() instead of at the text.
        ASSERT_TRUE(contents.contains(was));
        contents.replace(was, now);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(contents);
        // Closing writes out the buffered bytes; until then TAutostart could read an incomplete
        // file.
        entry.close();
        EXPECT_FALSE(autostart.IsEnabled());
        // Ticking it again writes a fresh entry.
        ASSERT_TRUE(autostart.SetEnabled(true));
        EXPECT_TRUE(autostart.IsEnabled());
    }
}

TEST_F(AutostartLinux, AFolderThatCannotBeMadeIsAFailure) {
    // A plain file stands where a parent folder is needed. Making the folder then fails for every
    // user, while one blocked by permissions could still be made by root.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TAutostart autostart(QStringLiteral("/usr/bin/ostrel"),
                         folder.filePath(QStringLiteral("file/autostart")));
    EXPECT_FALSE(autostart.SetEnabled(true));
    EXPECT_FALSE(autostart.IsEnabled());
}

TEST_F(AutostartLinux, DefaultPlaceFollowsXdgConfigHome) {
    // The environment belongs to the whole process, so the old value is put back at the end. Only
    // EXPECTs stand in between, so a failed check does not skip that.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    EXPECT_EQ(TAutostart::DefaultLocation(), folder.filePath(QStringLiteral("autostart")));
    const TAutostart autostart;
    EXPECT_EQ(autostart.Location(), folder.filePath(QStringLiteral("autostart")));
    EXPECT_EQ(autostart.Program(), QCoreApplication::applicationFilePath());
    // A null array means that the variable was not set, which differs from set but empty; each is
    // restored as it was.
    if (saved.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

} // namespace
