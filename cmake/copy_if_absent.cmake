# Copies SRC to DST unless DST exists. MODE=600 makes DST readable by its owner only, also when it was
# already there (an older build made it under the umask).
if(NOT EXISTS "${DST}")
    file(COPY_FILE "${SRC}" "${DST}")
endif()
if(MODE STREQUAL "600")
    file(CHMOD "${DST}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
