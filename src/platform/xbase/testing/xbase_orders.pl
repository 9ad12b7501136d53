#!/usr/bin/perl
# Prints the record order of compound index tags as Debian's XBase::Index walks them:
#   xbase_orders.pl FILE TAG:TYPE ...   (TYPE is char or num)
# Output: "tag NAME" and then one record number per line.
use strict;
use warnings;
use XBase::Index;

my $file = shift @ARGV;
for my $spec (@ARGV) {
  my ($tag, $type) = split /:/, $spec;
  my $index = XBase::Index->new($file, 'tag' => $tag, 'type' => ($type eq 'num' ? 'N' : 'C'))
    or die XBase::Index->errstr;
  $index->prepare_select or die $index->errstr;
  print "tag $tag\n";
  while (my @data = $index->fetch()) { print "$data[1]\n"; }
  die $index->errstr if $index->errstr;
}
