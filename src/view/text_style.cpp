/*
 * Turns wording into segments ready to be laid out and drawn. Screen texts and log messages take
 * the same path: their words are produced into a scratch list, each word's role is looked up in
 * text_style, and the word is appended to the caller's list with that size, face and colour. The
 * styled_text functions wrap this for callers that want a fresh list.
 */
#include "view/text_style.hpp"

#include <utility>

#include "world/localization.hpp"

namespace tolvane::view {

// The one table from role to look, so a change here reaches each text that uses the role, on
// screens and in the log alike. The values stand in the order of TextStyle's fields: size, face,
// colour.
TextStyle text_style(TextRole role) {
    using namespace colours;
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a role added without a style.
    switch (role) {
        case TextRole::Body:
            return {16.0f, Face::Regular, kWhite};
        case TextRole::Heading:
            return {18.0f, Face::Regular, kWhite};
        case TextRole::Detail:
            return {14.0f, Face::Regular, kGrey};
        case TextRole::UnlockRequirement:
            return {16.0f, Face::Regular, kGrey};
        case TextRole::Miss:
            return {16.0f, Face::Regular, kPale};
        case TextRole::Training:
            return {16.0f, Face::Regular, kTrainingGreen};
        case TextRole::Description:
            return {14.0f, Face::Regular, kWhite};
        case TextRole::HealthLow:
            return {20.0f, Face::Regular, kHealthRed};
        case TextRole::HealthMiddle:
            return {20.0f, Face::Regular, kHealthOrange};
        case TextRole::HealthHigh:
            return {20.0f, Face::Regular, kHealthGreen};
        case TextRole::HealthMaximum:
            return {14.0f, Face::Regular, kWhite};
        case TextRole::Prompt:
            return {18.0f, Face::Regular, kWhite};
        case TextRole::NameCharacter:
            return {100.0f, Face::Regular, kWhite};
        // The size must match NameCharacter's, or a slot's cursor would change size as well as
        // colour when typing moves to another slot.
        case TextRole::NameCursorIdle:
            return {100.0f, Face::Regular, kCursorIdle};
        case TextRole::Title:
            return {24.0f, Face::Bold, kWhite};
        case TextRole::ColumnHeader:
            return {18.0f, Face::Bold, kWhite};
        case TextRole::TableCell:
            return {18.0f, Face::Regular, kWhite};
        case TextRole::MainButton:
            return {18.0f, Face::Bold, kWhite};
        case TextRole::Button:
            return {16.0f, Face::Regular, kWhite};
        case TextRole::SmallButton:
            return {14.0f, Face::Regular, kWhite};
        case TextRole::Timestamp:
            return {14.0f, Face::Regular, kWhite};
    }
    return {};  // a value outside the enumeration draws as plain text
}

void append_styled_text(const ScreenText& text, std::vector<TextSegment>& out) {
    // The words are styled in place of a fresh list each call: this runs for
    // every panel and button in every frame.
    thread_local std::vector<WordRun> words;
    // The list outlives the call, so without this the previous text's words would be appended
    // again.
    words.clear();
    append_screen_words(text, words);
    for (WordRun& word : words) {
        const TextStyle style = text_style(word.role);
        // The strings are moved out, leaving the scratch words without usable text until the next
        // call refills them. Whatever the caller's list already holds stays in front.
        out.push_back(TextSegment{std::move(word.text), style.size, style.face, style.colour});
    }
}

void append_styled_text(const world::Message& message, std::vector<TextSegment>& out) {
    // As above, for every visible log entry in every frame.
    thread_local std::vector<world::WordSegment> words;
    words.clear();
    world::localize_into(message, words);
    for (world::WordSegment& word : words) {
        // Log words carry a role of their own kind, which is translated to a TextRole first so
        // that both overloads share one style table.
        const TextStyle style = text_style(log_text_role(word.role));
        out.push_back(TextSegment{std::move(word.text), style.size, style.face, style.colour});
    }
}

std::vector<TextSegment> styled_text(const ScreenText& text) {
    std::vector<TextSegment> segments;
    // Only a starting capacity: a text with more runs makes the list grow.
    segments.reserve(5);
    append_styled_text(text, segments);
    return segments;
}

std::vector<TextSegment> styled_text(const world::Message& message) {
    std::vector<TextSegment> segments;
    segments.reserve(2);
    append_styled_text(message, segments);
    return segments;
}

}  // namespace tolvane::view
