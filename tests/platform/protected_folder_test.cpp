// The protected folder's decisions, driven through a fake file system: what an unprivileged
// program could have planted at the folder's place is never re-permissioned or used.
#include "platform/protected_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

#include "test_files.h"

#include <gtest/gtest.h>

namespace brannox {
namespace {

// Only folder passes isPlainFolder(); the other two kinds are treated alike.
enum class Kind { folder, junction, file };

// The defaults describe a folder that passes each check. The rows fill the fields by position, so
// their order matters: {Kind::folder, true, true, false} is a folder that opens but refuses new
// rights.
struct FakeEntry {
    Kind kind = Kind::folder;
    bool trustedOwner = true;
    bool opens = true;
    bool restricts = true;
};

// A file system of named entries that notes every call.
class FakeFolderSecurity : public FolderSecurityApi {
public:
    QMap<QString, FakeEntry> entries;
    QStringList calls;
    bool createFails = false;
    bool moveFails = false;
    std::optional<FakeEntry> plantedAfterMove; // another program is quicker than the new folder

    Created createRestricted(const QString& path, FolderAudience audience) override {
        // Noted before the outcome is known, so failed attempts show up in calls as well.
        calls.append(QStringLiteral("create %1").arg(audienceName(audience)));
        if (createFails) {
            return Created::failed;
        }
        // Creation itself reports that the name is taken and leaves the entry there untouched. A
        // separate check beforehand would leave a gap in which another program could put something
        // there.
        if (entries.contains(path)) {
            return Created::alreadyExists;
        }
        entries.insert(path, FakeEntry{});
        return Created::created;
    }

    std::unique_ptr<OpenedEntry> openWithoutFollowing(const QString& path) override {
        calls.append(QStringLiteral("open"));
        // A missing entry and one that refuses to open both give null. No handle exists then, so
        // calls shows "open" without a "close".
        if (!entries.contains(path) || !entries[path].opens) {
            return nullptr;
        }
        return std::make_unique<Opened>(*this, entries[path]);
    }

    bool moveAside(const QString& path, const QString& newPath) override {
        calls.append(QStringLiteral("move aside"));
        // Remembered even if the move fails, so the chosen name can be checked in that case too.
        m_asidePath = newPath;
        if (moveFails || !entries.contains(path)) {
            return false;
        }
        // take() removes the old name in the same step, which frees the path for the second
        // creation.
        entries.insert(newPath, entries.take(path));
        // Puts an entry at the freed path before the caller can create its folder there, so that
        // creation finds the name taken.
        if (plantedAfterMove) {
            entries.insert(path, *plantedAfterMove);
        }
        return true;
    }

    const QString& asidePath() const { return m_asidePath; }

private:
    class Opened : public OpenedEntry {
    public:
        Opened(FakeFolderSecurity& owner, const FakeEntry& entry)
            : m_owner(owner), m_entry(entry) {}
        // Makes the release of the handle visible. The expected lists have "close" before "move
        // aside", so the handle must be given up before the rename.
        ~Opened() override { m_owner.calls.append(QStringLiteral("close")); }
        bool isPlainFolder() const override { return m_entry.kind == Kind::folder; }
        bool ownerIsTrusted() const override { return m_entry.trustedOwner; }
        bool restrict(FolderAudience audience) override {
            m_owner.calls.append(QStringLiteral("restrict %1").arg(audienceName(audience)));
            return m_entry.restricts;
        }

    private:
        // The destructor still writes to the owner, so an opened entry must not outlive the fake.
        FakeFolderSecurity& m_owner;
        // A copy, so the handle goes on describing what was opened even if the name later belongs
        // to something else.
        FakeEntry m_entry;
    };

    static QString audienceName(FolderAudience audience) {
        return audience == FolderAudience::administratorsOnly ? QStringLiteral("admins")
                                                              : QStringLiteral("readable");
    }

    QString m_asidePath;
};

TEST(ProtectedFolderTest, CreatesChecksReprotectsOrReplaces) {
    const QString path = QStringLiteral("C:/ProgramData/Tamsel VPN");
    // An empty outcome stands for failure. calls is the complete expected trace, in order; a
    // "restrict" appears in it only for a plain folder with a trusted owner.
    const struct {
        const char* name;
        std::optional<FakeEntry> existing;
        std::function<void(FakeFolderSecurity&)> setUp;
        std::optional<SecuredFolder> outcome;
        std::vector<const char*> calls;
    } rows[] = {
        {"missing: made with its rights in one call",
         std::nullopt,
         {},
         SecuredFolder::created,
         {"create admins"}},
        {"an administrators' folder: re-permissioned through the open handle",
         FakeEntry{},
         {},
         SecuredFolder::reprotected,
         {"create admins", "open", "restrict admins", "close"}},
        {"made first by the user",
         FakeEntry{Kind::folder, false},
         {},
         SecuredFolder::replaced,
         {"create admins", "open", "close", "move aside", "create admins"}},
        {"a junction",
         FakeEntry{Kind::junction},
         {},
         SecuredFolder::replaced,
         {"create admins", "open", "close", "move aside", "create admins"}},
        {"a file",
         FakeEntry{Kind::file},
         {},
         SecuredFolder::replaced,
         {"create admins", "open", "close", "move aside", "create admins"}},
        {"a folder administrators may not even open",
         FakeEntry{Kind::folder, false, false},
         {},
         SecuredFolder::replaced,
         {"create admins", "open", "move aside", "create admins"}},
        {"rights refused",
         FakeEntry{Kind::folder, true, true, false},
         {},
         std::nullopt,
         {"create admins", "open", "restrict admins", "close"}},
        {"cannot be created",
         std::nullopt,
         [](FakeFolderSecurity& fs) { fs.createFails = true; },
         std::nullopt,
         {"create admins"}},
        {"cannot be moved aside",
         FakeEntry{Kind::junction},
         [](FakeFolderSecurity& fs) { fs.moveFails = true; },
         std::nullopt,
         {"create admins", "open", "close", "move aside"}},
        {"planted again after the move",
         FakeEntry{Kind::junction},
         [](FakeFolderSecurity& fs) { fs.plantedAfterMove = FakeEntry{Kind::junction}; },
         std::nullopt,
         {"create admins", "open", "close", "move aside", "create admins"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeFolderSecurity fs;
        if (row.existing) {
            // Put in place directly instead of through createRestricted(), so calls is still empty
            // when secureFolder starts.
            fs.entries.insert(path, *row.existing);
        }
        // Calling an empty std::function throws, and most rows have nothing to set up.
        if (row.setUp) {
            row.setUp(fs);
        }
        EXPECT_EQ(secureFolder(fs, path, FolderAudience::administratorsOnly), row.outcome);
        QStringList expectedCalls;
        for (const char* call : row.calls) {
            expectedCalls.append(QString::fromLatin1(call));
        }
        // The whole list is compared, so an extra call fails the row just like a missing or
        // misplaced one.
        EXPECT_EQ(fs.calls, expectedCalls);
        if (fs.calls.contains(QStringLiteral("move aside"))) {
            // The entry keeps its full old name and stays beside the original place; what follows
            // the last dash is left open.
            EXPECT_TRUE(fs.asidePath().startsWith(path + QStringLiteral(".untrusted-")))
                << fs.asidePath().toStdString();
        }
    }
}

TEST(ProtectedFolderTest, TheAudienceReachesCreationAndRepermissioning) {
    FakeFolderSecurity fs;
    const QString path = QStringLiteral("C:/ProgramData/TamselVPN");
    EXPECT_EQ(secureFolder(fs, path, FolderAudience::readableByUsers), SecuredFolder::created);
    // The same fake is used again, so this call finds the folder that the first one made. Its
    // "create readable" is the attempt that reports the name as taken, and the open handle
    // follows.
    EXPECT_EQ(secureFolder(fs, path, FolderAudience::readableByUsers), SecuredFolder::reprotected);
    EXPECT_EQ(fs.calls.join(u','),
              QStringLiteral("create readable,create readable,open,restrict readable,close"));
}

// The real file system off Windows: owner-only folders, a planted link moved aside (its target
// untouched), a planted file likewise.
TEST(ProtectedFolderTest, ThisSystemsFolders) {
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    ASSERT_TRUE(QDir().mkpath(victim));
    // Qt's permission flags hold one hex digit each for owner, user, group and other, with 4 for
    // read, 2 for write and 1 for execute, so 0x7777 allows everything to everyone. Rights this
    // wide make a later change to the link's target visible.
    ASSERT_TRUE(QFile::setPermissions(victim, QFileDevice::Permissions(0x7777)));
    const QString path = dir.filePath(QStringLiteral("protected"));
    FolderSecurityApi& fs = systemFolderSecurity();
    // Builds a new QFileInfo for each call, so the rights come from the disk and not from an
    // earlier object's cache. The owner's bits are left out.
    const auto groupOrOther = [](const QString& folder) {
        return QFileInfo(folder).permissions() &
               (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    };

    EXPECT_EQ(secureFolder(fs, path, FolderAudience::administratorsOnly), SecuredFolder::created);
    EXPECT_EQ(groupOrOther(path), QFileDevice::Permissions());
    // Opens the folder wide again, so the next call has something to take away.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));
    EXPECT_EQ(secureFolder(fs, path, FolderAudience::administratorsOnly),
              SecuredFolder::reprotected);
    EXPECT_EQ(groupOrOther(path), QFileDevice::Permissions());
    // The change of audience has to add rights this time, not only remove them: group and others
    // may list and enter the folder, but not write to it.
    EXPECT_EQ(secureFolder(fs, path, FolderAudience::readableByUsers), SecuredFolder::reprotected);
    EXPECT_EQ(groupOrOther(path), QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);

    // The link goes first, then the file; each has its own name, so the search for moved entries
    // finds only its own.
    for (const bool link : {true, false}) {
        const QString planted = dir.filePath(link ? QStringLiteral("l") : QStringLiteral("f"));
        if (link) {
            ASSERT_TRUE(QFile::link(victim, planted));
        } else {
            ASSERT_TRUE(testing::writeFileBytes(planted, "planted"));
        }
        EXPECT_EQ(secureFolder(fs, planted, FolderAudience::administratorsOnly),
                  SecuredFolder::replaced);
        EXPECT_TRUE(QFileInfo(planted).isDir());
        // isDir() follows links and would also be true for one that points to a folder, so this
        // second check is what shows that a real folder took its place.
        EXPECT_FALSE(QFileInfo(planted).isSymLink());
        const QStringList aside =
            QDir(dir.path())
                .entryList({QFileInfo(planted).fileName() + QStringLiteral(".untrusted-*")},
                           QDir::AllEntries | QDir::System);
        // The planted entry was renamed and still exists; it was not deleted.
        EXPECT_EQ(aside.size(), 1);
    }
    // Restricting through the link would have cleared this bit on the target, as it did for the
    // folder above.
    EXPECT_EQ(QFileInfo(victim).permissions() & QFileDevice::WriteOther, QFileDevice::WriteOther)
        << "the link's target was never re-permissioned";
}

} // namespace
} // namespace brannox
