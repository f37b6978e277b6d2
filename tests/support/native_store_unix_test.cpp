// The scratch check that every store test passes before it touches a store: the user's own
// configuration folder is refused however it is spelt or reached, a scratch one is taken,
// whether or not either exists yet (a new account has no ~/.config).
#include "native_store.h"
#include "unix_files.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::Native;

struct ScratchCase {
    const char *name;
    bool homeHasConfig; // ~/.config made before the check
    const char *home;   // HOME, under the test's folder ("" for an empty HOME)
    const char *config; // XDG_CONFIG_HOME under the test's folder, or nullptr for unset
    bool configIsALink; // XDG_CONFIG_HOME a link to ~/.config
    bool scratch;
};

void PrintTo(const ScratchCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScratchCheckTest : public testing::TestWithParam<ScratchCase> {
protected:
    testsupport::SavedEnvironment saved{"HOME", "XDG_CONFIG_HOME"};
    QTemporaryDir folder;

    QString at(const char *relative) const
    {
        return relative[0] ? folder.filePath(QString::fromUtf8(relative)) : QString();
    }
};

TEST_P(ScratchCheckTest, RefusesTheUsersOwnFolderWhateverExistsYet)
{
    const ScratchCase &c = GetParam();
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath("user"));
    if (c.homeHasConfig)
        QDir().mkpath(folder.filePath("user/.config"));
    qputenv("HOME", Native(at(c.home)));
    if (c.configIsALink) {
        ASSERT_EQ(symlink(Native(folder.filePath("user/.config")).constData(),
                          Native(folder.filePath("link")).constData()),
                  0);
        qputenv("XDG_CONFIG_HOME", Native(folder.filePath("link")));
    } else if (c.config) {
        qputenv("XDG_CONFIG_HOME", Native(at(c.config)));
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(testsupport::nativestore::IsScratch(), c.scratch);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Homes, ScratchCheckTest, testing::Values(
    ScratchCase{"ScratchBesideAnExistingConfig", true,  "user", "scratch/config", false, true},
    ScratchCase{"ScratchInAFreshHome",           false, "user", "scratch/config", false, true},
    ScratchCase{"ScratchWithAnEmptyHome",        false, "",     "scratch/config", false, true},
    ScratchCase{"TheUsersOwn",                   true,  "user", "user/.config",   false, false},
    ScratchCase{"TheUsersOwnNotMadeYet",         false, "user", "user/.config",   false, false},
    ScratchCase{"TheUsersOwnSpeltOtherwise",     false, "user", "user/./.config/", false, false},
    ScratchCase{"TheUsersOwnThroughALink",       true,  "user", nullptr,          true,  false},
    ScratchCase{"TheUsersOwnThroughALinkNotMadeYet", false, "user", nullptr,      true,  false},
    ScratchCase{"NoneSet",                       true,  "user", nullptr,          false, false},
    ScratchCase{"SetEmpty",                      true,  "user", "",               false, false}),
    [](const testing::TestParamInfo<ScratchCase> &info) { return info.param.name; });
// clang-format on

} // namespace
