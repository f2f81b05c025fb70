// Picture clues drawn by our own code: simple flat shapes (a crescent, a star,
// a key, a house, ...) rendered into PNG bytes, one per subject.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace chabaka::content {

struct PictureSubject {
    std::string_view answer;   // the word the picture stands for, a dictionary answer
    std::string_view fileName; // PNG file name, also the picture's cache name
};

std::span<const PictureSubject> pictureSubjects();

// The subject whose file name this is, or nullptr.
const PictureSubject* findPictureSubject(std::string_view fileName);

// The picture as PNG bytes, `size` x `size` pixels (8-bit RGB); empty for an
// unknown file name.
std::string renderPicturePng(std::string_view fileName, int size = 160);

// A PNG of 8-bit RGB pixels, row by row; exposed for tests.
std::string encodePng(int width, int height, std::string_view rgb);

} // namespace chabaka::content
