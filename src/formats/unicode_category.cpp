/*
 * Answers character-class questions from utf8proc's tables. Most compare the general category that
 * categoryOf looks up; the default-ignorable test reads a property flag instead.
 */
#include "formats/unicode_category.hpp"

#include <utf8proc.h>

namespace lumivane {
namespace {

utf8proc_category_t categoryOf(char32_t rune) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(rune));
}

} // namespace

bool IsGraphic(char32_t rune) {
  // utf8proc numbers the categories L, M, N, P, S in one run from Lu to So.
  const utf8proc_category_t category = categoryOf(rune);
  // Unassigned is numbered below Lu, separators and controls above So, so the two bounds leave
  // them out.
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

bool IsControlOrFormat(char32_t rune) {
  const utf8proc_category_t category = categoryOf(rune);
  return category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_CF;
}

bool IsLineOrParagraphSeparator(char32_t rune) {
  const utf8proc_category_t category = categoryOf(rune);
  return category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

bool IsSpaceSeparator(char32_t rune) {
  return categoryOf(rune) == UTF8PROC_CATEGORY_ZS;
}

bool IsDefaultIgnorable(char32_t rune) {
  // This property cuts across categories: the soft hyphen is Cf, a variation selector Mn.
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(rune))->ignorable != 0;
}

} // namespace lumivane
