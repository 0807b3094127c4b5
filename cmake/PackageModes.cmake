# Run by cpack once it has made a package (CPACK_POST_BUILD_SCRIPTS). cpack gives the members of
# the .deb's ar archive (debian-binary, control.tar.gz, data.tar.gz) the modes of its temporary
# files, which follow the umask of whoever packages; they become 0644, as dpkg-deb writes them.
# The files inside the two tar archives already have fixed modes.
set(set_member_modes [=[
  # An 8-byte magic, then for each member a 60-byte header (the mode: 8 octal digits at 40, the
  # size: 10 decimal digits at 48) and its data, padded to an even length.
  open(my $deb, '+<:raw', $ARGV[0]) or die "$ARGV[0]: $!\n";
  my $at = 8;
  while (seek($deb, $at, 0) && read($deb, my $header, 60) == 60) {
    my $size = substr($header, 48, 10) + 0;
    seek($deb, $at + 40, 0) && print $deb sprintf('%-8s', '100644') or die "$ARGV[0]: $!\n";
    $at += 60 + $size + $size % 2;
  }
  close($deb) or die "$ARGV[0]: $!\n";
]=])
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND perl -e "${set_member_modes}" ${package} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not set the modes of the members of ${package}")
    endif()
  endif()
endforeach()
