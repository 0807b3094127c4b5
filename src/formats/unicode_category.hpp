#pragma once

namespace lumivane {

// Unicode general categories that quoting and received file names go by, from the character
// database that utf8proc carries. `rune` is a code point (at most U+10FFFF); unassigned ones
// are in none of these classes.

// Letters, marks, numbers, punctuation and symbols (L, M, N, P, S): what prints as itself.
bool IsGraphic(char32_t rune);

// Controls and format characters (Cc, Cf).
bool IsControlOrFormat(char32_t rune);

// The line and the paragraph separator (Zl, Zp).
bool IsLineOrParagraphSeparator(char32_t rune);

// Space separators (Zs): the blank, the no-break space, the ideographic space, ...
bool IsSpaceSeparator(char32_t rune);

// Default_Ignorable_Code_Point: shown as nothing where a font has no glyph for it, such as
// the Hangul fillers, the variation selectors and the combining grapheme joiner.
bool IsDefaultIgnorable(char32_t rune);

} // namespace lumivane
