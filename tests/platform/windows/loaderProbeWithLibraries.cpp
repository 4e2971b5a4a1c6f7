// A module that brings libraries into the process: one from its own folder and one from another,
// or (PROBE_PINNING) one from its own folder that a test pins.
#ifdef PROBE_PINNING
extern "C" int probePinnedBesideAnswer();

extern "C" int loaderProbePinningAnswer() { return probePinnedBesideAnswer(); }
#else
extern "C" int probeBesideAnswer();
extern "C" int probeOutsideAnswer();

extern "C" int loaderProbeLibrariesAnswer() { return probeBesideAnswer() + probeOutsideAnswer(); }
#endif
