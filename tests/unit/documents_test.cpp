// The shipped documents are Windows-1250 text that the handbook shows as written.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/documents.h"
#include "core/text.h"

namespace {

// Binary mode keeps each CR LF as stored, which the line-break check depends on. A file that can't
// be opened gives an empty string, which the caller's size check then rejects.
std::string Read(std::string_view name) {
    std::ifstream in(std::string(KE_SOURCE_DIR) + "/ke_info/" + std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Document : public ::testing::TestWithParam<std::string_view> {};

TEST_P(Document, IsValidWindows1250WithHungarianLetters) {
    const std::string text = Read(GetParam());
    ASSERT_GT(text.size(), 200u) << GetParam();
    for (size_t i = 0; i < text.size(); ++i) {
        // Through unsigned char, since a plain char may be signed and would make 0xF5 negative.
        const auto b = static_cast<unsigned char>(text[i]);
        ASSERT_TRUE(ke::IsDefinedCp1250(b)) << "byte " << int(b) << " at " << i;
        // ke::VisiblePart ends text at its first NUL.
        ASSERT_NE(b, 0) << "NUL at " << i;
    }
    EXPECT_EQ(ke::NormalizeLineBreaks(text), text) << "line breaks are CR LF";
    const std::u16string shown = ke::DecodeCp1250(text);
    // One of these four letters is enough; they come from bytes F5, FB, D5 and DB.
    EXPECT_NE(shown.find_first_of(u"\u0151\u0171\u0150\u0170"), std::u16string::npos) << "no ő or ű";
    EXPECT_NE(shown.find_first_of(u"\u00E1\u00E9\u00ED\u00F3\u00F6\u00FA\u00FC"), std::u16string::npos);
}

// Named by the file's stem: jatekrol, hun_reszletek.
INSTANTIATE_TEST_SUITE_P(Shipped, Document, ::testing::ValuesIn(ke::kDocumentNames), [](const auto& info) {
    // A test name can't hold a dot, so the extension is cut.
    return std::string(info.param.substr(0, info.param.find('.')));
});

}  // namespace
