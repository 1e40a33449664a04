/*
 * Checks how the data folder is chosen, in the order option, environment value, program folder,
 * and how two path parts are joined. The environment value is passed in as an argument, so the
 * tests neither read nor change the real environment.
 */
#include "data/app_paths.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(AppPaths, DataFolderFromOptionThenEnvironmentThenProgramFolder) {
    const QString sep = QDir::separator();
    struct TCase {
        QStringList Args;
        QString Env;
        QString Expected;
    };
    const TCase cases[] = {
        {{"vireska"}, "", "/opt/wash" + sep},
        {{"vireska", "--data-dir", "/srv/data"}, "/env/data", "/srv/data" + sep},
        {{"vireska", "--data-dir=/srv/data2/"}, "", "/srv/data2" + sep},
        {{"vireska"}, "/env/data", "/env/data" + sep},
        // An option without a value is ignored.
        {{"vireska", "--data-dir"}, "", "/opt/wash" + sep},
    };
    for (const auto& c : cases) {
        const TAppPaths paths = ResolveAppPaths("/opt/wash", c.Args, c.Env);
        EXPECT_EQ(paths.ProgramPath, QDir::toNativeSeparators("/opt/wash/"));
        EXPECT_EQ(paths.DataFolder, QDir::toNativeSeparators(c.Expected))
            << c.Args.join(' ').toStdString();
    }
}

TEST(AppPaths, JoinUsesOneSeparator) {
    const QString sep = QDir::separator();
    EXPECT_EQ(JoinPath("/a", "logs"), QDir::toNativeSeparators("/a/logs"));
    // A base that already ends in a separator gets no second one: "/a/" and "b/c.txt" give
    // "/a/b/c.txt".
    EXPECT_EQ(JoinPath("/a/", "b/c.txt"), QDir::toNativeSeparators("/a/b/c.txt"));
}

} // namespace
