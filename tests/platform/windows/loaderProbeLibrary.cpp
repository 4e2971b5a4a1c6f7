// A library a probe module needs, built once beside the module and once in a folder of its own.
extern "C" int PROBE_LIBRARY_FUNCTION() { return 1; }
