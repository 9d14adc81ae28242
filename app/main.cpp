// pylon-engine: the instrument's control firmware.
#include "app/EntryPoint.h"

int main(int argc, char** argv) {
    return app::runMain(argc, argv);
}
