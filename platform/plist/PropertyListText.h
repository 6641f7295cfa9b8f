#pragma once

#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::plist {

// A property list in the older text form, which libplist 2.2 does not read,
// built of libplist's nodes: dictionaries `{ key = value; }`, arrays
// `( value, value )` (a comma may end them), strings quoted with " or '
// (escapes \a \b \f \n \r \t \v, \" and \\, octal \ooo up to \177, \Uxxxx,
// and any other character for itself), unquoted strings of letters, digits
// and _$/:.-, data `<0fbd 77>` and comments `//` and `/* */`, in UTF-8. The
// form has only strings, data, arrays and dictionaries: `12` is the string
// "12". A dictionary keeps a repeated key once, in its first place with its
// last value. Read without recursion.
struct TextFormList {
    enum class Outcome {
        read,        // `root` holds the list; the caller owns it
        notTextForm, // the bytes are no list in the text form (or a broken one)
        tooDeep,     // arrays and dictionaries nested deeper than the limit
        refused,     // `refusal` says why
    };
    Outcome outcome = Outcome::notTextForm;
    plist_t root = nullptr;
    std::string refusal;
};

// A list of more than `mostValues` keys and values, one of another encoding
// than UTF-8, and one holding a character that libplist's strings cannot hold
// or that this reader does not map are refused; one of more than 4 GiB, which
// libplist would not take in its own forms, is none.
TextFormList readTextForm(std::string_view bytes, std::size_t deepestNesting, std::uint64_t mostValues);

} // namespace quarn::plist
