// The handbook's four documents, in the order of the menu's captions: the
// one list of their names. The program's commands, kecheck, the release's
// build (CMakeLists.txt reads the names below, one a line) and the tests take
// them from here.
#pragma once

#include <array>
#include <string_view>

namespace ke {

// The folder under the current directory that holds them.
inline constexpr std::string_view kDocumentFolder = "ke_info";

enum DocumentIndex { kJatekrol, kReszletek, kKeszitok, kLinkek };

inline constexpr std::array<std::string_view, 4> kDocumentNames = {
    "jatekrol.keh",
    "hun_reszletek.keh",
    "keszitok.keh",
    "linkek.keh",
};

}  // namespace ke
