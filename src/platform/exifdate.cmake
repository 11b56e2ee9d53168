# When a JPEG was taken, from its EXIF block alone: sorting by capture time.
list(APPEND KORVANE_CORE_SOURCES platform/exifdate.h platform/exifdate.cpp)
