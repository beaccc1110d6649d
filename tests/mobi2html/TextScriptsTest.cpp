// What the letters of a book's text say of its script and language: counted by the tool's own code
// (its text helpers come with TextUtilTest.cpp into this program), and as the tool writes it.
#include "../../tools/mobi2html/TextScripts.cpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

TEST(TextScripts, OnlyKanaOrHangulAmongMostlyEastAsianLettersNameALanguage)
{
    const struct {
        const char* name;
        const char* markup;
        const char* language;
        bool rightToLeft;
    } cases[] = {
        {"Japanese", "<p>吾輩は猫である。名前はまだ無い。</p>", "ja", false},
        {"Japanese in katakana", "<p>コーヒーとケーキ</p>", "ja", false},
        {"Japanese in half-width katakana", "<p>ｺｰﾋｰ ｹｰｷ</p>", "ja", false},
        {"Japanese with an English word", "<p>吾輩は猫である。英語で言えば <i>cat</i> である。</p>", "ja", false},
        {"Korean", "<p>나는 고양이로소이다. 이름은 아직 없다.</p>", "ko", false},
        {"Korean with Chinese characters", "<p>大韓民國은 民主共和國이다.</p>", "ko", false},
        // Han characters alone could be Chinese, Japanese or Korean.
        {"Chinese", "<p>我是猫。名字还没有。</p>", "", false},
        {"Chinese with a middle dot between names", "<p>列夫・托尔斯泰写了战争与和平。</p>", "", false},
        // Mostly Latin letters: never overridden, whatever else is in them.
        {"English with a Japanese word", "<p>The cat is called ねこ in Japanese, and it sleeps all day.</p>", "",
         false},
        {"Japanese and Korean mixed", "<p>吾輩は猫である。나는 고양이로소이다.</p>", "", false},
        {"kana only inside tags", "<p title=\"ねこねこねこねこ\">A cat.</p>", "", false},
        {"Greek", "<p>Ἄνδρα μοι ἔννεπε, μοῦσα</p>", "", false},
        {"Hebrew", "<p>שלום עולם</p>", "", true},
        {"no letters", "<p>1, 2, 3.</p>", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m2h::BookContent book;
        book.parts = {{"part00000.html", std::string("<html><body>") + c.markup + "</body></html>"}};
        const m2h::TextScripts scripts = m2h::CountScripts(book);
        EXPECT_EQ(scripts.EvidentLanguage(), c.language);
        EXPECT_EQ(scripts.MostlyRightToLeft(), c.rightToLeft);
    }
}

// The tool names the language it found in the head, beside the one the book declares.
TEST(TextScripts, TheToolWritesTheLanguageTheTextIsEvidentlyIn)
{
    const struct {
        const char* book;
        const char* declared;
        const char* evident; // empty: no element
    } cases[] = {
        {"declared_en.azw", "en", "ja"}, {"reflow_vertical.azw", "ja", "ja"},
        {"nonlatin.azw", "el", ""}, // more Greek than Japanese
        {"styles.azw", "en", ""},   // English with Japanese ruby
        {"basic.azw", "en", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.book);
        for (const char* mode : {"", "--reflow"}) {
            QTemporaryDir out;
            QStringList arguments = {QStringLiteral(TAVISTEL_TEST_DATA "/") + c.book, out.path()};
            if (*mode)
                arguments.prepend(mode);
            ASSERT_EQ(QProcess::execute(QStringLiteral(TAVISTEL_TOOL_DIR "/mobi2html"), arguments), 0);
            QFile file(out.path() + "/" + QString::fromLatin1(c.book).section('.', 0, 0) + ".html");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(file.readAll());
            EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"%1\">").arg(c.declared)));
            const QStringList found
                = QRegularExpression("<meta name=\"text-language\" content=\"([^\"]*)\"/>").match(html).capturedTexts();
            EXPECT_EQ(found.value(1), QString::fromLatin1(c.evident));
        }
    }
}

} // namespace
