/*
 * Breaks logical text into lines that fit a width, measuring each candidate in its shaped form.
 * Wrapper handles one paragraph greedily, word by word, and falls back to splitting inside a word.
 * wrapLogical feeds it the paragraphs of a text; wrapAndShape fixes each paragraph's direction
 * first, wraps it, and shapes the resulting lines.
 */
#include "platform/text/LineWrap.h"

#include "platform/text/Utf8.h"

#include <algorithm>

namespace chabaka::text {

namespace {

// Holds references to the measure function and the output list, so both must outlive it.
class Wrapper {
public:
    Wrapper(float maxWidth, const MeasureFn& measure, ShapeOptions options,
            std::vector<std::string>& lines)
        : m_maxWidth(maxWidth), m_measure(measure), m_options(options), m_lines(lines) {}

    void paragraph(std::string_view text) {
        const std::size_t first = text.find_first_not_of(' ');
        // A blank paragraph still gives one empty line, and one that fits, or has no width to fit,
        // is emitted whole without its outer spaces.
        if (first == std::string_view::npos || m_maxWidth <= 0.0f || fits(trimRight(text))) {
            m_lines.emplace_back(first == std::string_view::npos ? std::string_view{} : trim(text));
            return;
        }
        std::size_t lineStart = first;
        std::size_t lineEnd = lineStart; // end of the last word that fits
        std::size_t pos = lineStart;
        while (pos < text.size()) {
            std::size_t wordEnd = text.find(' ', pos);
            if (wordEnd == std::string_view::npos)
                wordEnd = text.size();
            // The whole line so far is measured, not the word alone, so inner spaces and shaping
            // count. With one unit per character and a width of 5, "aa bb cc" accepts "aa bb",
            // rejects all 8 characters, emits "aa bb" and retries "cc".
            if (fits(text.substr(lineStart, wordEnd - lineStart))) {
                lineEnd = wordEnd;
            } else if (lineEnd > lineStart) {
                m_lines.emplace_back(text.substr(lineStart, lineEnd - lineStart));
                // Making both ends equal rules this branch out on the retry, so the word either
                // fits or is broken and the loop moves on.
                lineStart = pos;
                lineEnd = pos;
                continue; // the word again, on a line of its own
            } else {
                // One word wider than the line: break it between code points.
                lineStart = breakWord(text.substr(pos, wordEnd - pos)) + pos;
                // The rest of the broken word stays open as the current line, and later words may
                // join it. At width 3, "abcdefgh i" emits "abc" and "def", keeps "gh", then finds
                // "gh i" too wide.
                lineEnd = wordEnd;
            }
            pos = text.find_first_not_of(' ', wordEnd);
            if (pos == std::string_view::npos)
                break;
        }
        if (lineEnd > lineStart)
            m_lines.emplace_back(text.substr(lineStart, lineEnd - lineStart));
    }

private:
    static std::string_view trimRight(std::string_view s) {
        const std::size_t last = s.find_last_not_of(' ');
        return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
    }
    static std::string_view trim(std::string_view s) {
        s = trimRight(s);
        // For an empty view the search returns npos, which substr would reject by throwing; the
        // minimum turns it into 0.
        return s.substr(std::min(s.find_first_not_of(' '), s.size()));
    }

    // Shaping comes first because joined letters and dropped diacritics can change the width.
    bool fits(std::string_view logical) const {
        return m_measure(shape(logical, m_options)) <= m_maxWidth;
    }

    // Emits the full-width pieces of an over-wide word and returns the byte
    // offset of the rest, which starts the next line.
    std::size_t breakWord(std::string_view word) {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t pos = 0;
        while (pos < word.size()) {
            std::size_t nextPos = pos;
            utf8::next(word, nextPos);
            // Requiring end > start keeps at least one code point per piece, even when that one
            // alone is too wide.
            if (end > start && !fits(word.substr(start, nextPos - start))) {
                m_lines.emplace_back(word.substr(start, end - start));
                start = end;
            }
            end = nextPos;
            pos = nextPos;
        }
        return start;
    }

    float m_maxWidth;
    const MeasureFn& m_measure;
    ShapeOptions m_options;
    std::vector<std::string>& m_lines;
};

} // namespace

std::vector<std::string> wrapLogical(std::string_view logical, float maxWidth,
                                     const MeasureFn& measure, ShapeOptions options) {
    std::vector<std::string> lines;
    if (logical.empty())
        return lines;
    Wrapper wrapper(maxWidth, measure, options, lines);
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = logical.find('\n', start);
        wrapper.paragraph(logical.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

std::vector<std::string> wrapAndShape(std::string_view logical, float maxWidth,
                                      const MeasureFn& measure, ShapeOptions options) {
    std::vector<std::string> lines;
    if (logical.empty())
        return lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = logical.find('\n', start);
        const std::string_view paragraph =
            logical.substr(start, nl == std::string_view::npos ? nl : nl - start);
        ShapeOptions lineOptions = options;
        // Resolved from the whole paragraph before wrapping; left on Auto, each wrapped line would
        // pick its own direction.
        if (lineOptions.direction == Direction::Auto)
            lineOptions.direction = paragraphDirection(paragraph);
        // wrapLogical gives no lines for an empty text, so the blank line is added here: "a\n\nb"
        // yields three lines.
        if (paragraph.empty())
            lines.emplace_back();
        for (const std::string& line : wrapLogical(paragraph, maxWidth, measure, lineOptions))
            lines.push_back(shape(line, lineOptions));
        if (nl == std::string_view::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

} // namespace chabaka::text
