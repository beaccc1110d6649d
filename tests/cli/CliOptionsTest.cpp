// The command line as tavistel-convert reads it: each option's value after
// "=" or in the next argument, and the usage error when it is missing.
#include "cli/CliOptions.h"

#include "base/CoreCount.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One command line and what parsing it must give; jobs, outputDir and layout are checked only when
// error is empty.
struct OptionCase {
    const char* name;
    QStringList arguments;
    QString outputDir;
    int jobs;
    BookLayout layout;
    QString error; // empty when the line is accepted
};

const QString kBook = QStringLiteral("book.azw");

} // namespace

TEST(CliOptions, ValuesAfterAnEqualsSignOrInTheNextArgument)
{
    // The default job count is the machine's core count.
    const int cores = CoreCount();
    const QString noJobs = QStringLiteral("--jobs needs a number of books, 1 or more");
    const QString noFolder = QStringLiteral("--output-dir needs a folder");
    const QString noLayout = QStringLiteral("--layout needs pages or reflow");
    // Values come after "=" or in the next argument, and only the first "=" splits ("a=b"). "--"
    // ends the options, so "--jobs=2" after it is not read as one. Missing, empty, zero or
    // non-numeric values give the option's own usage message, and option names must match whole
    // ("--jobsx=2").
    const OptionCase cases[] = {
        {"defaults", {kBook}, {}, cores, BookLayout::Pages, {}},
        {"--jobs N", {"--jobs", "2", kBook}, {}, 2, BookLayout::Pages, {}},
        {"--jobs=N", {"--jobs=2", kBook}, {}, 2, BookLayout::Pages, {}},
        {"--output-dir DIR", {"--output-dir", "out", kBook}, "out", cores, BookLayout::Pages, {}},
        {"--output-dir=DIR", {"--output-dir=out", kBook}, "out", cores, BookLayout::Pages, {}},
        {"--output-dir=DIR with =", {"--output-dir=a=b", kBook}, "a=b", cores, BookLayout::Pages, {}},
        {"--layout NAME", {"--layout", "reflow", kBook}, {}, cores, BookLayout::Reflow, {}},
        {"--layout=NAME", {"--layout=reflow", kBook}, {}, cores, BookLayout::Reflow, {}},
        {"all at once",
         {"--jobs=3", "--output-dir", "out", "--layout=reflow", kBook},
         "out",
         3,
         BookLayout::Reflow,
         {}},
        {"options after --", {"--", "--jobs=2", kBook}, {}, cores, BookLayout::Pages, {}},
        {"--jobs last", {kBook, "--jobs"}, {}, 0, BookLayout::Pages, noJobs},
        {"--jobs=", {"--jobs=", kBook}, {}, 0, BookLayout::Pages, noJobs},
        {"--jobs 0", {"--jobs", "0", kBook}, {}, 0, BookLayout::Pages, noJobs},
        {"--jobs=two", {"--jobs=two", kBook}, {}, 0, BookLayout::Pages, noJobs},
        {"--output-dir last", {kBook, "--output-dir"}, {}, 0, BookLayout::Pages, noFolder},
        {"--output-dir=", {"--output-dir=", kBook}, {}, 0, BookLayout::Pages, noFolder},
        {"--output-dir empty", {"--output-dir", "", kBook}, {}, 0, BookLayout::Pages, noFolder},
        {"--layout last", {kBook, "--layout"}, {}, 0, BookLayout::Pages, noLayout},
        {"--layout=", {"--layout=", kBook}, {}, 0, BookLayout::Pages, noLayout},
        {"--layout=print", {"--layout=print", kBook}, {}, 0, BookLayout::Pages, noLayout},
        {"--jobsx=2", {"--jobsx=2", kBook}, {}, 0, BookLayout::Pages, "unknown option --jobsx=2"},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Parse returns an empty optional and sets error on failure; on success error must stay
        // empty.
        const std::optional<CliOptions> options = CliOptions::Parse(c.arguments, error);
        EXPECT_EQ(error, c.error);
        if (!c.error.isEmpty()) {
            EXPECT_FALSE(options);
            continue;
        }
        ASSERT_TRUE(options);
        EXPECT_EQ(options->outputDir, c.outputDir);
        EXPECT_EQ(options->jobs, c.jobs);
        EXPECT_EQ(options->layout, c.layout);
        // The book argument must come out as the last entry of books.
        EXPECT_EQ(options->books.last(), kBook);
    }
}
