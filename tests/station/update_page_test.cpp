/*
 * Parses a page that mixes known, unknown and malformed META tags, then checks the resulting
 * fields and the message built from them.
 */
#include "station/update_page.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdatePage, ReadsKnownMetaFieldsOnly) {
    const QString page = "<html><head>\n"
                         "<META NAME=\"mxVersion\" CONTENT=\"2.1.0.7\">\n"
                         "<META NAME=\"mxDownload\" CONTENT=\"http://x/y.exe\">\n"
                         "<META NAME=\"other\" CONTENT=\"z\">\n"
                         "<META NAME=\"mxAuthor\" CONTENT=\"broken>\n"
                         "<script>alert(1)</script>\n"
                         "</head></html>";
    const auto fields = ParseUpdatePage(page);
    EXPECT_EQ(fields.value("mxVersion"), "2.1.0.7");
    EXPECT_EQ(fields.value("mxDownload"), "http://x/y.exe");
    EXPECT_FALSE(fields.contains("other"));
    // The CONTENT quote is never closed. value() gives an empty text for a missing key too, so
    // this holds whether the field is dropped or kept empty.
    EXPECT_EQ(fields.value("mxAuthor"), "");
    EXPECT_EQ(UpdateMessage(fields), "Доступна новая версия - 2.1.0.7");
    EXPECT_TRUE(ParseUpdatePage("").isEmpty());
}

} // namespace
