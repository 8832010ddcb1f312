// What the viewer's text area makes of a document's bytes: the one rule that
// the viewer applies and that kecheck reports by.
#pragma once

#include <string>
#include <string_view>

namespace ke {

enum class Refusal {
    None,
    TooBig,         // more than kMaxDocumentBytes
    TooMuchToWrap,  // what the text area shows costs more than kMaxLayoutCost to wrap
};

struct DocumentText {
    Refusal refusal = Refusal::None;
    // Unless refused: the bytes before the first NUL, every line break made
    // CR LF, decoded from Windows-1250.
    std::u16string text;
    // A NUL ended the text. The document is then never equal to what the
    // text area holds, so the viewer sets it again at every load.
    bool endsAtNul = false;
    // LayoutCost of what is shown; 0 when the document is too big to look at.
    unsigned long long layoutCost = 0;
};

// Throws std::bad_alloc when the text does not fit in memory.
DocumentText ShownText(std::string_view document);

// How many of a document's bytes its readers take, the viewer and both
// builds of kecheck alike: all of them, or one past the ceiling, which is
// enough for ShownText to refuse it. A file of several GB is so told at
// once; its size, for a message, comes from the file system.
unsigned long long BytesToRead(unsigned long long fileSize);

// A path that starts at the root of the current drive ("\ke_info\..."). The
// handbook builds one only from a current directory the system could not
// tell, and must not look for the documents at the root then. "\\" (a share
// or "\\?\") is not one.
bool IsRootRelative(std::u16string_view path);

// The longest path, in characters, that the system opens as it is: from
// MAX_PATH (260) on, only the "\\?\" form opens.
constexpr size_t kMaxPathChars = 260;

// The path to hand the system for a document path: one of kMaxPathChars or
// more in the "\\?\" form, "\\?\C:\..." for a drive and
// "\\?\UNC\server\share\..." for a share. That form is taken literally, so
// its steps are made as the system would make them: "/" as "\", doubled
// separators as one, "." dropped and ".." going back a step (never past the
// drive or the share). A shorter path, a relative one and one already in a
// "\\?\" or "\\.\" form are given back as they are. Messages show the path
// as built, never this one.
std::u16string LongPathForm(std::u16string_view path);

}  // namespace ke
