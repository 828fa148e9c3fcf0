// The owner of the test programs' shared precompiled GoogleTest header; it has no tests of its
// own.
