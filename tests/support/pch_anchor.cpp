// The source that the test suites' shared precompiled header is made for:
// a precompiled header needs a target with at least one source.
