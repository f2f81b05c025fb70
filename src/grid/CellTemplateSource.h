// Where the grid builder gets its cell templates ("CareauxHorLine/<name>")
// and the picture loader its loading tile. The screen assembly provides them
// (src/app/CellTemplates.h); the builder only knows the part names.
#pragma once

#include <string_view>

namespace chabaka {
class Node;
}
namespace chabaka::ui {
class Image;
}

namespace chabaka::grid {

struct LoadingTile {
    Node* node = nullptr;
    ui::Image* image = nullptr; // shows the picture once loaded
    Node* Loader = nullptr;     // the busy indicator's holder; its first child is the indicator
};

class CellTemplateSource {
public:
    virtual ~CellTemplateSource() = default;
    // A copy of the template as the next child of `parent`, its letter text
    // cleared for letter templates. The template's root carries TypeCareaux.
    virtual Node& instantiate(Node& parent, std::string_view templateName) = 0;
    // A loading tile (`EnCourPrefab`) as the next child of `parent`.
    virtual LoadingTile instantiateLoadingTile(Node& parent) = 0;
};

} // namespace chabaka::grid
