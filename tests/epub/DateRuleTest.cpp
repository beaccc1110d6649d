// The one date rule: the converter's ToW3cDate and mobi2html's copy of it
// (the tool shares no code with the converter) give the same answer for
// every date books and documents give. The tool's text helpers are compiled
// in here, as in its own tests.
#include "epub/MetaValues.h"

#include "../../tools/mobi2html/TextUtil.cpp"

#include <gtest/gtest.h>

namespace {

TEST(DateRuleTest, ConverterAndToolGiveTheSameW3cDate)
{
    const struct {
        const char* given;
        const char* w3c;
    } cases[] = {
        // Year first, as W3CDTF, a PDF or a Japanese book gives it.
        {"2009-03-01T08:00:00+00:00", "2009-03-01"},
        {"2011-03-14", "2011-03-14"},
        {"  2011-03-04 ", "2011-03-04"},
        {"\xc2\xa0"
         "2011-03-04",
         "2011-03-04"},
        {"2011-03", "2011-03"},
        {"2011-3", "2011-03"},
        {"2011/3/4", "2011-03-04"},
        {"2011.03.04", "2011-03-04"},
        {"20110304", "2011-03-04"},
        {"201103", "2011-03"},
        {"D:20110304120000Z", "2011-03-04"},
        {"D:20110304120000+01'00'", "2011-03-04"},
        {"1898", "1898"},
        {"1898.", "1898"},
        {"2011 3rd edition", "2011"},
        {"2011\xe5\xb9\xb4"
         "3\xe6\x9c\x88"
         "1\xe6\x97\xa5",
         "2011"},
        // Month and day only as far as they make a real date.
        {"2011-02-30", "2011-02"},
        {"2012-02-29", "2012-02-29"},
        {"2011-02-29", "2011-02"},
        {"1900-02-29", "1900-02"},
        {"2011-13-01", "2011"},
        {"2011-13-40", "2011"},
        {"20111340", "2011"},
        // Written: an English month, a day before the year.
        {"Tue, 01 Mar 2011", "2011-03-01"},
        {"Tue, 01 Mar 2011 08:00:00 +0000", "2011-03-01"},
        {"March 1998", "1998-03"},
        {"March 4, 2011", "2011-03-04"},
        {"March 14, 2011", "2011-03-14"},
        {"14 March 2011", "2011-03-14"},
        {"1st May 2011", "2011-05-01"},
        {"MAY 2011", "2011-05"},
        {"Sept. 2011", "2011-09"},
        {"February 30, 2011", "2011-02"},
        {"Marchand 2011", "2011"},
        {"Spring 2011", "2011"},
        {"c. 1898", "1898"},
        {"[1898]", "1898"},
        // Numbers alone: day and month cannot be told apart.
        {"03/01/2011", "2011"},
        {"4/3/1999", "1999"},
        {"01.03.2011", "2011"},
        // No year.
        {"unknown", ""},
        {"sometime", ""},
        {"", ""},
        {"12/25", ""},
        {"0000-01-01", ""},
        {"3000-01-01", ""},
        {"9780141439518", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToW3cDate(QString::fromUtf8(c.given)), QString::fromUtf8(c.w3c)) << c.given;
        EXPECT_EQ(m2h::ToW3cDate(c.given), c.w3c) << c.given;
    }
}

} // namespace
