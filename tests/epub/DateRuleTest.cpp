// The one date rule: the converter's ToW3cDate and mobi2html's copy of it
// (the tool shares no code with the converter) give the same answer for
// every date books and documents give. The tool's text helpers are compiled
// in here, as in its own tests.
#include "epub/MetaValues.h"

#include "../../tools/mobi2html/TextUtil.cpp"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

TEST(DateRuleTest, ConverterAndToolGiveTheSameW3cDate)
{
    const struct {
        const char* given;
        const char* w3c;
    } cases[] = {
        // Year first, as W3CDTF, a PDF or a Japanese book gives it.
        {"2009-03-01T08:00:00+00:00", "2009-03-01T08:00:00+00:00"},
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
        {"D:20110304120000Z", "2011-03-04T12:00:00Z"},
        {"D:20110304120000+01'00'", "2011-03-04T12:00:00+01:00"},
        {"1898", "1898"},
        {"1898.", "1898"},
        {"2011 3rd edition", "2011"},
        {"2011\xe5\xb9\xb4"
         "3\xe6\x9c\x88"
         "1\xe6\x97\xa5",
         "2011"},
        // A whole day keeps its time with the zone, as W3CDTF writes them.
        {"2023-03-06T18:06:57Z", "2023-03-06T18:06:57Z"},
        {"2023-03-06T18:06Z", "2023-03-06T18:06Z"},
        {"2023-03-06T18:06:57.250Z", "2023-03-06T18:06:57.250Z"},
        {"2023-03-06T18:06:57+01:00", "2023-03-06T18:06:57+01:00"},
        {"2023-03-06T18:06:57-0530", "2023-03-06T18:06:57-05:30"},
        {"2023-03-06T18:06:57+01", "2023-03-06T18:06:57+01:00"},
        {"2023-03-06 18:06:57 UTC", "2023-03-06T18:06:57Z"},
        {"2023-03-06t18:06:57z", "2023-03-06T18:06:57Z"},
        {"20230306T180657Z", "2023-03-06T18:06:57Z"},
        {"D:202303061806Z", "2023-03-06T18:06Z"},
        {"Mon, 06 Mar 2023 18:06:57 GMT", "2023-03-06T18:06:57Z"},
        // A time without a zone, or out of range, leaves the day alone.
        {"2023-03-06T18:06:57", "2023-03-06"},
        {"2023-03-06 18:06", "2023-03-06"},
        {"D:20230306180657", "2023-03-06"},
        {"March 6, 2023 6:06 PM", "2023-03-06"},
        {"Mon, 06 Mar 2023 18:06:57 EST", "2023-03-06"},
        {"2023-03-06T24:00:00Z", "2023-03-06"},
        {"2023-03-06T18:60Z", "2023-03-06"},
        {"2023-03-06T18:06:60Z", "2023-03-06"},
        {"2023-03-06T8:06Z", "2023-03-06"},
        {"2023-03-06T18:06:57+24:00", "2023-03-06"},
        {"2023-03-06T18:06:57+01:75", "2023-03-06"},
        {"2023-03-06T18:06:575Z", "2023-03-06"},
        {"2011-02-30T10:00:00Z", "2011-02"},
        {"2011-03T10:00Z", "2011-03"},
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
        {"Tue, 01 Mar 2011 08:00:00 +0000", "2011-03-01T08:00:00+00:00"},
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
    // W3CDTF as the package validators and the PDF step read it (the PDF
    // step drops a date it cannot read).
    static const QRegularExpression w3cdtf(
        QStringLiteral("^\\d{4}(-(0\\d|1[0-2])(-([0-2]\\d|3[01])(T([01]\\d|2[0-3]):[0-5]\\d(:[0-5]\\d(\\.\\d+)?)?"
                       "(Z|[+-]([01]\\d|2[0-3]):[0-5]\\d))?)?)?$"));
    for (const auto& c : cases) {
        const QString w3c = QString::fromUtf8(c.w3c);
        EXPECT_EQ(ToW3cDate(QString::fromUtf8(c.given)), w3c) << c.given;
        EXPECT_EQ(m2h::ToW3cDate(c.given), c.w3c) << c.given;
        // The package writer reads a cleaned date again.
        EXPECT_EQ(ToW3cDate(w3c), w3c) << c.w3c;
        EXPECT_TRUE(w3c.isEmpty() || w3cdtf.match(w3c).hasMatch()) << c.w3c;
    }
}

} // namespace
