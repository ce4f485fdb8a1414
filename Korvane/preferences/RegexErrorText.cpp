/*
 * Turns an ICU regular-expression compile status and offset into one translated sentence for the
 * user. problemOf() maps each known U_REGEX_ status to a phrase, and regexErrorText() puts that
 * phrase into a sentence, adding the character's position when the offset is not negative. All the
 * texts use the "RegexErrorText" translation context.
 */
#include "Korvane/preferences/RegexErrorText.h"

#include <QCoreApplication>
#include <algorithm>

namespace korvane {

namespace {

// Shares the translation context with regexErrorText()'s own sentences, so every text of this file
// is translated in one context.
QString tr(const char* text) {
    return QCoreApplication::translate("RegexErrorText", text);
}

QString problemOf(UErrorCode status) {
    switch (status) {
        case U_REGEX_MISMATCHED_PAREN:
            return tr("A parenthesis has no partner");
        case U_REGEX_MISSING_CLOSE_BRACKET:
            return tr("A set that opens with [ is not closed with ]");
        case U_REGEX_BAD_ESCAPE_SEQUENCE:
            return tr("A backslash is followed by a character it cannot escape");
        case U_REGEX_PROPERTY_SYNTAX:
            return tr("A Unicode property (\\p{…}) is written wrongly or unknown");
        case U_REGEX_RULE_SYNTAX:
            return tr(
                "A character cannot stand there, such as a repetition (*, + or ?) with "
                "nothing before it to repeat");
        case U_REGEX_BAD_INTERVAL:
            return tr("A repetition in braces ({2,5}) is written wrongly");
        case U_REGEX_MAX_LT_MIN:
            return tr("A repetition in braces has a maximum below its minimum");
        case U_REGEX_NUMBER_TOO_BIG:
            return tr("A number is too large");
        case U_REGEX_INVALID_BACK_REF:
            return tr("A back reference names a group that does not exist");
        case U_REGEX_INVALID_CAPTURE_GROUP_NAME:
            return tr("A group's name is not valid");
        case U_REGEX_INVALID_RANGE:
            return tr("A range in a set ends before it starts");
        case U_REGEX_SET_CONTAINS_STRING:
            return tr("A set holds a sequence of characters where only single ones may stand");
        case U_REGEX_LOOK_BEHIND_LIMIT:
            return tr("A look-behind has no bounded length");
        case U_REGEX_INVALID_FLAG:
            return tr("An option flag is unknown");
        case U_REGEX_UNIMPLEMENTED:
            return tr("The expression uses a feature that is not supported");
        case U_REGEX_PATTERN_TOO_BIG:
            return tr("The expression is too long");
        // Any other status, including ones that are not regex errors, gets the general phrase.
        default:
            return tr("The expression is not valid");
    }
}

}  // namespace

QString regexErrorText(UErrorCode status, int32_t offset) {
    const QString problem = problemOf(status);
    // A negative offset means no position is known, so the sentence has none: an unlisted status
    // with -1 gives "The expression is not valid.". Otherwise std::max(1, offset) turns an offset
    // of 0 into character 1, and an offset of 3 gives "… (at character 3).".
    if (offset < 0) {
        //: %1 says what is wrong in a regular expression
        return QCoreApplication::translate("RegexErrorText", "%1.").arg(problem);
    }
    //: %1 says what is wrong in a regular expression; %2 is the character's position
    return QCoreApplication::translate("RegexErrorText", "%1 (at character %2).")
        .arg(problem)
        .arg(std::max(1, offset));
}

}  // namespace korvane
