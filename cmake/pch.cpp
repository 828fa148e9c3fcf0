// The owner of the product's shared precompiled standard headers; it compiles nothing else.
