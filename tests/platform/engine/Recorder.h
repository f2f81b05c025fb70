// A behaviour that writes every life-cycle call into a shared journal.
#pragma once

#include "platform/engine/Engine.h"

#include <string>
#include <vector>

namespace chabaka::test {

using Journal = std::vector<std::string>;

// The journal is held by reference, so several recorders can share one and show the order of calls
// across nodes. It must outlive every recorder, since teardown still writes OnDisable and
// OnDestroy.
class Recorder : public Behaviour {
public:
    Recorder(Journal& journal, std::string tag) : m_journal(journal), m_tag(std::move(tag)) {}

    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void Start() override { note("Start"); }
    void Update() override { note("Update"); }
    void FixedUpdate() override { note("FixedUpdate"); }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDisable() override { note("OnDisable"); }
    void OnDestroy() override { note("OnDestroy"); }

    bool logFrames = true; // Update/LateUpdate/FixedUpdate clutter most journals

private:
    // Entries have the form tag:call, for example "a:Awake". With logFrames off the three
    // per-frame calls are dropped, while Start and the enable and destroy calls are still written.
    void note(const char* what) {
        const std::string w = what;
        if (!logFrames && (w == "Update" || w == "LateUpdate" || w == "FixedUpdate")) {
            return;
        }
        m_journal.push_back(m_tag + ":" + w);
    }
    Journal& m_journal;
    std::string m_tag;
};

} // namespace chabaka::test
