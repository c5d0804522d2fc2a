// Anchors the test programs' precompiled header in a target of its own.
