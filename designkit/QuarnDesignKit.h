#pragma once

namespace quarn {
class Bundle;
}

namespace quarn::kit {

// The kit's one entry point for its host application.
class QuarnDesignKit {
public:
    QuarnDesignKit() = delete;

    // The kit's resource bundle (the same as kitBundle()).
    static const Bundle& bundle();

    // Registers the kit's fonts, once for the process, reads its palette and
    // makes the application's clipboard the core's (Utils::copyToClipboard).
    // The host calls it at start, on the main thread after its QApplication
    // exists and before it shows a window.
    static void initlize();
};

} // namespace quarn::kit
