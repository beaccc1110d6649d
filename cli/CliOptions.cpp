/*
 * Turns the converter's command line into CliOptions and provides its help text. Parse walks the
 * arguments once: plain words become books, and options take their value either as "--name=value"
 * or as the next argument, through IsOption and OptionValue. Conflicting options and a missing
 * book are checked only after the loop, and then the defaults for the existing-file policy and the
 * job count are filled in.
 */
#include "cli/CliOptions.h"

#include "base/CoreCount.h"

#include <QFileInfo>

namespace {

// "--name" or "--name=value".
bool IsOption(const QString& arg, QStringView name)
{
    // The name must be followed by the end of the argument or by "=". So "--jobs=4" matches, while
    // "--jobs4" does not and is reported as an unknown option.
    return arg.startsWith(name) && (arg.size() == name.size() || arg.at(name.size()) == u'=');
}

// The value of the option at `i`: after its "=", or else the next argument
// (which `i` then steps over); empty when there is none.
QString OptionValue(const QStringList& arguments, qsizetype& i)
{
    const QString& arg = arguments.at(i);
    // Splits at the first "=", so "--output-dir=a=b" gives "a=b".
    if (const qsizetype equals = arg.indexOf(u'='); equals >= 0)
        return arg.mid(equals + 1);
    // Advancing `i` makes the loop skip the value. At the end of the list the value is empty,
    // which --output-dir and --jobs refuse.
    return i + 1 < arguments.size() ? arguments.at(++i) : QString();
}

} // namespace

QString CliOptions::Usage()
{
    return QStringLiteral(
        "usage: tavistel-convert [--output-dir DIR | --beside-source] [--overwrite | --skip-existing]\n"
        "                        [--jobs N] [--layout pages|reflow] [--timings] BOOK...\n"
        "Converts Kindle books (.azw, .azw3, .azw4, .mobi, .prc, any letter case) to EPUB. Each\n"
        "EPUB is written beside its book unless --output-dir is given. An existing EPUB\n"
        "is kept (--skip-existing) unless --overwrite is given. --jobs N converts N books\n"
        "at once (default: one per core; --jobs 1 converts them one after another).\n"
        "--layout pages (the default) keeps every page as printed; --layout reflow keeps\n"
        "the book's own text, headings, lists and tables for any screen. --timings\n"
        "writes \"timing <stage> <seconds>\" lines to stderr.\n"
        "Exit status: 0 every book converted or skipped, 1 a book failed or the run was\n"
        "stopped, 2 usage error.\n");
}

std::optional<CliOptions> CliOptions::Parse(const QStringList& arguments, QString& error)
{
    CliOptions options;
    bool besideSource = false;
    bool overwrite = false;
    bool skip = false;
    bool onlyBooks = false;
    error.clear();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // After "--", every argument is a book, even one that starts with "--". A single-dash word
        // such as "-x" is always taken as a book.
        if (onlyBooks || !arg.startsWith(QLatin1String("--"))) {
            options.books.append(arg);
        } else if (arg == QLatin1String("--")) {
            onlyBooks = true;
        } else if (arg == QLatin1String("--help")) {
            // The error was cleared above, so an empty error is how the caller tells --help apart
            // from a usage error.
            return std::nullopt;
        } else if (IsOption(arg, u"--output-dir")) {
            options.outputDir = OptionValue(arguments, i);
            if (options.outputDir.isEmpty()) {
                error = QStringLiteral("--output-dir needs a folder");
                return std::nullopt;
            }
            // Bytes that are not UTF-8 come in as U+FFFD: the books would go
            // to a folder of another name.
            if (options.outputDir.contains(QChar(QChar::ReplacementCharacter))
                && !QFileInfo::exists(options.outputDir)) {
                error = QStringLiteral("the --output-dir folder name is not valid UTF-8");
                return std::nullopt;
            }
        } else if (IsOption(arg, u"--layout")) {
            const std::optional<BookLayout> layout = LayoutFromName(OptionValue(arguments, i));
            if (!layout) {
                error = QStringLiteral("--layout needs pages or reflow");
                return std::nullopt;
            }
            options.layout = *layout;
        } else if (arg == QLatin1String("--beside-source")) {
            besideSource = true;
        } else if (arg == QLatin1String("--overwrite")) {
            overwrite = true;
        } else if (arg == QLatin1String("--skip-existing")) {
            skip = true;
        } else if (IsOption(arg, u"--jobs")) {
            bool ok = false;
            // toInt fails on text that is not a number, and "--jobs 0" is refused, so jobs stays 0
            // only when the option is absent.
            options.jobs = OptionValue(arguments, i).toInt(&ok);
            if (!ok || options.jobs < 1) {
                error = QStringLiteral("--jobs needs a number of books, 1 or more");
                return std::nullopt;
            }
        } else if (arg == QLatin1String("--timings")) {
            options.timings = true;
        } else {
            error = QStringLiteral("unknown option %1").arg(arg);
            return std::nullopt;
        }
    }
    // These checks run after the loop, so the order of the options does not matter. A repeated
    // --output-dir, --jobs or --layout simply keeps its last value.
    if (besideSource && !options.outputDir.isEmpty()) {
        error = QStringLiteral("--output-dir and --beside-source exclude each other");
        return std::nullopt;
    }
    if (overwrite && skip) {
        error = QStringLiteral("--overwrite and --skip-existing exclude each other");
        return std::nullopt;
    }
    if (options.books.isEmpty()) {
        error = QStringLiteral("no book given");
        return std::nullopt;
    }
    // Leaving both options out gives Skip, the same as --skip-existing; the skip flag serves only
    // the conflict check.
    options.existing = overwrite ? Existing::Overwrite : Existing::Skip;
    // Still 0 only when --jobs was not given.
    if (options.jobs == 0)
        options.jobs = CoreCount();
    return options;
}
