// A module that brings two libraries into the process: one from its own folder, one from another.
extern "C" int probeBesideAnswer();
extern "C" int probeOutsideAnswer();

extern "C" int loaderProbeLibrariesAnswer() { return probeBesideAnswer() + probeOutsideAnswer(); }
