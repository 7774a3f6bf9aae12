// Replaced as the layer grows; a static library needs one source.
