// One frame of an idle scene: 5,000 nodes, 2,000 behaviours with an Update each.
#include "platform/engine/Engine.h"

#include <benchmark/benchmark.h>

namespace {

struct Spinner : chabaka::Behaviour {
    float angle = 0;
    void Update() override { angle -= 2; }
};

void buildTree(chabaka::Engine& e, int nodes, int behaviours) {
    // A broad, shallow tree as screens are: panels of rows of cells.
    chabaka::Node& canvas = e.root().addChild("Canvas");
    int made = 1, withBehaviour = 0;
    while (made < nodes) {
        chabaka::Node& panel = canvas.addChild("Panel" + std::to_string(made));
        ++made;
        for (int r = 0; r < 10 && made < nodes; ++r) {
            chabaka::Node& row = panel.addChild("Row" + std::to_string(r));
            ++made;
            for (int c = 0; c < 9 && made < nodes; ++c) {
                chabaka::Node& cell = row.addChild("Cell" + std::to_string(c));
                ++made;
                if (withBehaviour < behaviours && (made % 2 == 0 || nodes - made < behaviours)) {
                    cell.addComponent<Spinner>();
                    ++withBehaviour;
                }
            }
        }
    }
}

void BM_IdleFrame(benchmark::State& state) {
    chabaka::Engine e;
    buildTree(e, 5000, 2000);
    e.step(1.0 / 60); // Start runs once
    for (auto _ : state) {
        e.step(1.0 / 60);
    }
    int nodes = 0, behaviours = 0;
    chabaka::Engine::visitDrawOrder(e.root(), [&](chabaka::Node& n) {
        ++nodes;
        behaviours += n.getComponent<Spinner>() ? 1 : 0;
        return true;
    });
    state.counters["nodes"] = nodes - 1; // without the root
    state.counters["behaviours"] = behaviours;
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

} // namespace
