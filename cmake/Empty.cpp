// Placeholder translation unit for an area with no sources yet.
