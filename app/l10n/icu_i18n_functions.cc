// The formatting library's functions this program calls (dates of the history, plural rules,
// country names in order), opened on the first such call instead of at start-up: the first
// screen needs none of them, and the loaded library kept a megabyte of its tables resident.
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/upluralrules.h>
#include <unicode/uvernum.h>

#include "engine/lazy_library.h"

namespace {

kelvara::engine::LazyLibrary& icuI18n() {
  static kelvara::engine::LazyLibrary library("libicui18n.so." U_ICU_VERSION_SHORT);
  return library;
}

}  // namespace

// The library's names carry its version (udat_open is udat_open_72 in its headers): going
// through this macro expands the name before KELVARA_LAZY_FUNCTION spells it.
#define KELVARA_ICU_FUNCTION(ret, name, params, args) KELVARA_LAZY_FUNCTION(icuI18n(), ret, name, params, args)

KELVARA_ICU_FUNCTION(UDateTimePatternGenerator*, udatpg_open, (const char* locale, UErrorCode* status),
                     (locale, status))
KELVARA_ICU_FUNCTION(int32_t, udatpg_getBestPattern,
                     (UDateTimePatternGenerator * generator, const UChar* skeleton, int32_t length, UChar* pattern,
                      int32_t capacity, UErrorCode* status),
                     (generator, skeleton, length, pattern, capacity, status))
KELVARA_ICU_FUNCTION(void, udatpg_close, (UDateTimePatternGenerator * generator), (generator))
KELVARA_ICU_FUNCTION(UDateFormat*, udat_open,
                     (UDateFormatStyle timeStyle, UDateFormatStyle dateStyle, const char* locale, const UChar* zone,
                      int32_t zoneLength, const UChar* pattern, int32_t patternLength, UErrorCode* status),
                     (timeStyle, dateStyle, locale, zone, zoneLength, pattern, patternLength, status))
KELVARA_ICU_FUNCTION(int32_t, udat_format,
                     (const UDateFormat* format, UDate date, UChar* result, int32_t capacity, UFieldPosition* position,
                      UErrorCode* status),
                     (format, date, result, capacity, position, status))
KELVARA_ICU_FUNCTION(void, udat_close, (UDateFormat * format), (format))
KELVARA_ICU_FUNCTION(UPluralRules*, uplrules_open, (const char* locale, UErrorCode* status), (locale, status))
KELVARA_ICU_FUNCTION(int32_t, uplrules_select,
                     (const UPluralRules* rules, double number, UChar* keyword, int32_t capacity, UErrorCode* status),
                     (rules, number, keyword, capacity, status))
KELVARA_ICU_FUNCTION(void, uplrules_close, (UPluralRules * rules), (rules))
KELVARA_ICU_FUNCTION(UCollator*, ucol_open, (const char* locale, UErrorCode* status), (locale, status))
KELVARA_ICU_FUNCTION(UCollationResult, ucol_strcoll,
                     (const UCollator* collator, const UChar* source, int32_t sourceLength, const UChar* target,
                      int32_t targetLength),
                     (collator, source, sourceLength, target, targetLength))
KELVARA_ICU_FUNCTION(void, ucol_close, (UCollator * collator), (collator))
